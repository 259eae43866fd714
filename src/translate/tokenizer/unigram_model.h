#pragma once
// The Unigram model: a vocabulary of pieces with log-probability scores; a
// word is cut into the pieces whose scores add up highest (Viterbi search
// over a trie of the pieces).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "translate/tokenizer/piece_trie.h"

namespace pagora::tokenizer {

class UnigramModel {
public:
    // From {"type": "Unigram", "vocab": [[piece, score], ...], "unk_id": n or
    // null, "byte_fallback": bool}. Errors name the bad member.
    static Result<UnigramModel> from_json(const nlohmann::json& value);

    // Appends the ids of `word`'s best segmentation. Runs of characters that
    // no piece covers become one unknown piece; with byte fallback a piece
    // outside the vocabulary becomes its "<0xHH>" byte tokens when all exist.
    // Error: "Encountered an unknown token but `unk_id` is missing".
    Status tokenize(std::string_view word, std::vector<int64_t>& ids) const;

    // The pieces of the best segmentation (unknown runs fused), in order.
    // Error: as `tokenize` when a character has no piece and there is no
    // unknown id.
    Result<std::vector<std::string_view>> segment(std::string_view word) const;

    std::optional<int64_t> token_to_id(std::string_view token) const;
    const std::string* id_to_token(int64_t id) const;
    std::size_t vocab_size() const { return m_pieces.size(); }
    std::optional<int64_t> unk_id() const { return m_unk_id; }

private:
    std::vector<std::string> m_pieces;
    std::vector<double> m_scores;
    PieceTrie m_trie;
    std::optional<int64_t> m_unk_id;
    bool m_byte_fallback = false;
    double m_min_score = 0;
};

}  // namespace pagora::tokenizer
