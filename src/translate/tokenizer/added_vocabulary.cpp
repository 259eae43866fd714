/*
 * Builds the table of added tokens from tokenizer.json and cuts a text into spans at their
 * matches. from_json assigns the ids, stores one entry per id in m_entries, indexes it by id and
 * by content, and builds two tries: one of raw contents and one of contents as the normalizer
 * writes them. split chooses a trie by pass and walks the text by longest-prefix match, applying
 * single_word, lstrip and rstrip. The lookups read the same tables.
 */
#include "translate/tokenizer/added_vocabulary.h"

#include <algorithm>

#include "common/utf8.h"
#include "translate/tokenizer/json_fields.h"
#include "translate/tokenizer/unicode_text.h"

namespace pagora::tokenizer {

namespace {

// The character before `end` is a word character.
bool ends_with_word(std::string_view text) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last code point
    // before testing it.
    if (text.empty()) return false;
    std::size_t begin = text.size() - 1;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    return is_word_character(decode_utf8_at(text, begin).code_point);
}

bool starts_with_word(std::string_view text) {
    if (text.empty()) return false;
    return is_word_character(decode_utf8_at(text, 0).code_point);
}

// Where the white space at the end of `text` begins.
std::size_t trailing_space_start(std::string_view text) {
    // Walks backward one code point at a time; for "a  " the result is 1.
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
        if (!is_whitespace(decode_utf8_at(text, begin).code_point)) break;
        end = begin;
    }
    return end;
}

// Length of the white space at the start of `text`.
std::size_t leading_space_length(std::string_view text) {
    // Walks forward one code point at a time; " \tb" gives 2.
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Step step = decode_utf8_at(text, at);
        if (!is_whitespace(step.code_point)) break;
        at += step.length;
    }
    return at;
}

}  // namespace

Result<AddedVocabulary> AddedVocabulary::from_json(const nlohmann::json& list, const UnigramModel& model,
                                                   const Normalizer* normalizer) {
    AddedVocabulary vocabulary;
    // A null list gives empty tries, so split returns the whole text as one span.
    if (list.is_null()) return vocabulary;
    if (!list.is_array()) return fail("added_tokens must be an array");
    constexpr std::string_view component = "added token";
    std::vector<AddedToken> tokens;
    for (const auto& value : list) {
        if (!value.is_object()) return fail("added tokens must be objects");
        AddedToken token;
        PAGORA_TRY(const nlohmann::json* content, required_member(value, component, "content"));
        if (!content->is_string()) return fail("added token member \"content\" must be a string");
        token.content = content->get<std::string>();
        PAGORA_TRY(token.special, bool_member(value, component, "special", false));
        PAGORA_TRY(token.single_word, bool_member(value, component, "single_word", false));
        PAGORA_TRY(token.lstrip, bool_member(value, component, "lstrip", false));
        PAGORA_TRY(token.rstrip, bool_member(value, component, "rstrip", false));
        // The default depends on special, so special tokens are matched raw unless the file says
        // otherwise.
        PAGORA_TRY(token.normalized, bool_member(value, component, "normalized", !token.special));
        tokens.push_back(std::move(token));
    }
    // New ids continue after the model's vocabulary.
    const auto model_size = static_cast<int64_t>(model.vocab_size());
    int64_t next_id = model_size;
    for (auto& token : tokens) {
        // Empty contents and repeated contents are skipped, so the first occurrence of a content
        // wins.
        if (token.content.empty() || vocabulary.m_by_content.count(token.content) != 0) continue;
        if (token.special) vocabulary.m_special.push_back(token.content);
        int64_t id = 0;
        // A content the model knows keeps its id and uses no new one. With a vocabulary of 58101,
        // two unknown tokens get 58101 and 58102.
        if (auto known = model.token_to_id(token.content)) {
            id = *known;
        } else {
            id = next_id++;
        }
        vocabulary.m_by_content[token.content] = id;
        auto existing = vocabulary.m_by_id.find(id);
        // When the id already has an entry, that entry's token is replaced, so m_entries holds one
        // entry per id.
        if (existing != vocabulary.m_by_id.end()) {
            vocabulary.m_entries[existing->second].token = token;
        } else {
            vocabulary.m_by_id[id] = vocabulary.m_entries.size();
            vocabulary.m_entries.push_back(Entry{token, id});
        }
    }
    // All normalized strings are stored before any view of them is taken, and the reserve keeps
    // the vector from reallocating. The string_views handed to PieceTrie::build therefore still
    // point at live strings.
    std::vector<std::string> normalized_contents;
    normalized_contents.reserve(vocabulary.m_entries.size());
    std::vector<std::pair<std::string_view, int64_t>> raw;
    std::vector<std::pair<std::string_view, int64_t>> normalized;
    for (const auto& entry : vocabulary.m_entries) {
        const int64_t id = vocabulary.m_by_content.at(entry.token.content);
        if (entry.token.normalized) {
            normalized_contents.push_back(normalizer ? normalizer->normalize(entry.token.content) : entry.token.content);
        } else {
            raw.emplace_back(entry.token.content, id);
        }
    }
    // Walks m_entries in the same order as the loop above, so next pairs each normalized entry
    // with its own normalized string.
    std::size_t next = 0;
    for (const auto& entry : vocabulary.m_entries) {
        if (!entry.token.normalized) continue;
        normalized.emplace_back(normalized_contents[next++], vocabulary.m_by_content.at(entry.token.content));
    }
    vocabulary.m_raw_patterns = PieceTrie::build(std::move(raw));
    vocabulary.m_normalized_patterns = PieceTrie::build(std::move(normalized));
    return vocabulary;
}

std::vector<TextSpan> AddedVocabulary::split(std::string_view text, bool normalized_pass) const {
    std::vector<TextSpan> spans;
    if (text.empty()) return spans;
    const PieceTrie& patterns = normalized_pass ? m_normalized_patterns : m_raw_patterns;
    if (patterns.empty()) {
        spans.push_back(TextSpan{0, text.size(), std::nullopt});
        return spans;
    }
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Where nothing matches, the scan moves on one byte and that byte stays in the pending
        // plain-text stretch.
        auto match = patterns.longest_prefix(text.substr(at));
        if (!match) {
            ++at;
            continue;
        }
        std::size_t start = at;
        std::size_t stop = at + match->first;
        // at is advanced before the checks below, so a rejected match is skipped over as plain
        // text rather than searched again for shorter matches.
        at = stop;
        const Entry* entry = entry_of(match->second);
        if (entry == nullptr) continue;
        const AddedToken& token = entry->token;
        if (token.single_word) {
            // single_word rejects a match with a word character right before or after it; "ab" in
            // "xab y" is refused.
            const bool space_before = start == 0 || !ends_with_word(text.substr(0, start));
            const bool space_after = stop == text.size() || !starts_with_word(text.substr(stop));
            if (!space_before || !space_after) continue;
        }
        // lstrip pulls the start back over preceding white space, but never before copied, so text
        // already emitted is not claimed twice: "a  <s>" with start 3 becomes 1.
        if (token.lstrip) start = std::max(trailing_space_start(text.substr(0, start)), copied);
        // rstrip absorbs the white space after the match, and at then resumes past it.
        if (token.rstrip) stop += leading_space_length(text.substr(stop));
        if (copied < start) spans.push_back(TextSpan{copied, start, std::nullopt});
        spans.push_back(TextSpan{start, stop, match->second});
        copied = stop;
        at = std::max(at, stop);
    }
    // Whatever follows the last match becomes the final plain span.
    if (copied < text.size()) spans.push_back(TextSpan{copied, text.size(), std::nullopt});
    return spans;
}

const AddedVocabulary::Entry* AddedVocabulary::entry_of(int64_t id) const {
    auto found = m_by_id.find(id);
    return found == m_by_id.end() ? nullptr : &m_entries[found->second];
}

std::optional<int64_t> AddedVocabulary::token_to_id(std::string_view content) const {
    auto found = m_by_content.find(std::string(content));
    if (found == m_by_content.end()) return std::nullopt;
    return found->second;
}

const std::string* AddedVocabulary::id_to_token(int64_t id) const {
    const Entry* entry = entry_of(id);
    return entry ? &entry->token.content : nullptr;
}

bool AddedVocabulary::is_special_content(std::string_view content) const {
    return std::find(m_special.begin(), m_special.end(), content) != m_special.end();
}

// Linear scan over the entries; an empty vocabulary gives none.
std::optional<int64_t> AddedVocabulary::max_id() const {
    std::optional<int64_t> best;
    for (const auto& entry : m_entries) {
        if (!best || entry.id > *best) best = entry.id;
    }
    return best;
}

}  // namespace pagora::tokenizer
