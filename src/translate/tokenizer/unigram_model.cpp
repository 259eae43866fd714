/*
 * Loads a Unigram vocabulary and splits words into its pieces. from_json stores pieces and scores
 * by id, indexes them in a PieceTrie and records the lowest score. segment runs a Viterbi pass
 * over byte positions, taking every vocabulary prefix at each character start, plus an unknown
 * edge where no piece covers exactly one character, then walks back from the end. tokenize maps
 * each piece to its id, falling back to "<0xXX>" byte pieces or the unknown id.
 */
#include "translate/tokenizer/unigram_model.h"

#include <cstdio>
#include <limits>

#include "common/utf8.h"
#include "translate/tokenizer/unicode_text.h"

namespace pagora::tokenizer {

namespace {

// How much worse than the worst piece one unknown character scores.
constexpr double kUnknownPenalty = 10.0;

// Both segment and tokenize fail with this same text.
constexpr const char* kMissingUnknown = "Encountered an unknown token but `unk_id` is missing";

// The best known way to reach one byte position: the last piece's id, the total score, where that
// piece starts, and whether the position has been reached at all.
struct PathNode {
    int64_t id = -1;
    double score = 0;
    std::size_t start = 0;
    bool reached = false;
};

}  // namespace

Result<UnigramModel> UnigramModel::from_json(const nlohmann::json& value) {
    auto vocab = value.find("vocab");
    if (vocab == value.end() || !vocab->is_array()) return fail("Unigram model has no \"vocab\" array");
    UnigramModel model;
    model.m_pieces.reserve(vocab->size());
    model.m_scores.reserve(vocab->size());
    double min_score = std::numeric_limits<double>::infinity();
    for (const auto& entry : *vocab) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number()) {
            return fail("Unigram model vocab entries must be [piece, score]");
        }
        model.m_pieces.push_back(entry[0].get<std::string>());
        const double score = entry[1].get<double>();
        model.m_scores.push_back(score);
        if (score < min_score) min_score = score;
    }
    model.m_min_score = min_score;
    std::vector<std::pair<std::string_view, int64_t>> entries;
    entries.reserve(model.m_pieces.size());
    for (std::size_t id = 0; id < model.m_pieces.size(); ++id) {
        entries.emplace_back(model.m_pieces[id], static_cast<int64_t>(id));
    }
    model.m_trie = PieceTrie::build(std::move(entries));
    auto unk = value.find("unk_id");
    if (unk != value.end() && !unk->is_null()) {
        // unk_id must be a non-negative integer that indexes the vocabulary.
        if (!unk->is_number_integer() || unk->get<int64_t>() < 0) {
            return fail("Unigram model member \"unk_id\" must be an integer");
        }
        if (static_cast<std::size_t>(unk->get<int64_t>()) >= model.m_pieces.size()) {
            return fail("Unigram model unk_id is not in the vocabulary");
        }
        model.m_unk_id = unk->get<int64_t>();
    }
    auto byte_fallback = value.find("byte_fallback");
    if (byte_fallback != value.end() && !byte_fallback->is_null()) {
        if (!byte_fallback->is_boolean()) return fail("Unigram model member \"byte_fallback\" must be true or false");
        model.m_byte_fallback = byte_fallback->get<bool>();
    }
    return model;
}

Result<std::vector<std::string_view>> UnigramModel::segment(std::string_view word) const {
    std::vector<std::string_view> pieces;
    if (word.empty()) return pieces;
    // The unknown score sits 10 below the worst piece: a worst score of −12.5 gives −22.5.
    const double unknown_score = m_min_score - kUnknownPenalty;
    // best[i]: the best path covering word[0, i).
    std::vector<PathNode> best(word.size() + 1);
    best[0].reached = true;
    std::size_t start = 0;
    while (start < word.size()) {
        const double score_here = best[start].score;
        const std::size_t char_length = decode_utf8_at(word, start).length;
        bool covers_one_char = false;
        // Each vocabulary piece that prefixes the rest of the word offers best[start+length] its
        // score plus best[start]'s. Only a strictly better score replaces an existing path.
        m_trie.for_each_prefix(word.substr(start), [&](std::size_t length, int64_t id) {
            PathNode& target = best[start + length];
            const double candidate = m_scores[static_cast<std::size_t>(id)] + score_here;
            if (!target.reached || candidate > target.score) {
                target = PathNode{id, candidate, start, true};
            }
            if (length == char_length) covers_one_char = true;
        });
        // Either a one-character piece or this unknown edge reaches the next character start, so
        // every start visited has a real path score.
        if (!covers_one_char) {
            // Without an unknown id, the first character that no piece covers ends segmentation.
            if (!m_unk_id) return fail(kMissingUnknown);
            PathNode& target = best[start + char_length];
            const double candidate = unknown_score + score_here;
            if (!target.reached || candidate > target.score) {
                target = PathNode{*m_unk_id, candidate, start, true};
            }
        }
        start += char_length;
    }
    // Walk back; neighbouring unknown characters fuse into one piece.
    std::size_t end = word.size();
    std::size_t unknown_end = std::string_view::npos;
    // The walk follows node.start backwards and fuses runs of unknown pieces. For "ab" with both
    // characters unknown, end 2 sets unknown_end to 2, end 1 continues the run, and after the loop
    // "ab" is pushed as one piece.
    while (end > 0) {
        const PathNode& node = best[end];
        const bool unknown = m_unk_id && node.id == *m_unk_id;
        if (unknown) {
            if (unknown_end == std::string_view::npos) unknown_end = end;
        } else {
            if (unknown_end != std::string_view::npos) {
                pieces.push_back(word.substr(end, unknown_end - end));
                unknown_end = std::string_view::npos;
            }
            pieces.push_back(word.substr(node.start, end - node.start));
        }
        end = node.start;
    }
    if (unknown_end != std::string_view::npos) pieces.push_back(word.substr(0, unknown_end));
    // Pieces were collected from the end backwards, so they are reversed.
    return std::vector<std::string_view>(pieces.rbegin(), pieces.rend());
}

Status UnigramModel::tokenize(std::string_view word, std::vector<int64_t>& ids) const {
    PAGORA_TRY(const auto pieces, segment(word));
    for (std::string_view piece : pieces) {
        if (auto id = m_trie.find(piece)) {
            ids.push_back(*id);
            continue;
        }
        // A piece that is not in the vocabulary, such as a fused unknown run, becomes one "<0xXX>"
        // token per byte. For example, "é" gives "<0xC3>" and "<0xA9>". This happens only when
        // every byte has a token; otherwise the whole piece becomes one unknown id.
        if (m_byte_fallback) {
            std::vector<int64_t> bytes;
            bool all_found = true;
            for (char ch : piece) {
                char name[8];
                std::snprintf(name, sizeof name, "<0x%02X>", static_cast<unsigned char>(ch));
                auto id = m_trie.find(name);
                if (!id) {
                    all_found = false;
                    break;
                }
                bytes.push_back(*id);
            }
            if (all_found) {
                ids.insert(ids.end(), bytes.begin(), bytes.end());
                continue;
            }
        }
        if (!m_unk_id) return fail(kMissingUnknown);
        ids.push_back(*m_unk_id);
    }
    return {};
}

std::optional<int64_t> UnigramModel::token_to_id(std::string_view token) const { return m_trie.find(token); }

const std::string* UnigramModel::id_to_token(int64_t id) const {
    // Ids outside the vocabulary give a null pointer.
    if (id < 0 || static_cast<std::size_t>(id) >= m_pieces.size()) return nullptr;
    return &m_pieces[static_cast<std::size_t>(id)];
}

}  // namespace pagora::tokenizer
