#pragma once
// Added tokens of a `tokenizer.json` ("added_tokens" member): texts that are
// matched as whole tokens before the model sees the text. Tokens marked
// "normalized" are matched in the normalised text, the others (as a rule the
// special ones) in the text as given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "translate/tokenizer/normalizers.h"
#include "translate/tokenizer/piece_trie.h"
#include "translate/tokenizer/unigram_model.h"

namespace pagora::tokenizer {

struct AddedToken {
    std::string content;
    bool single_word = false;
    bool lstrip = false;
    bool rstrip = false;
    bool normalized = true;
    bool special = false;
};

// One stretch of a text: an added token's id, or text for the model.
struct TextSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<int64_t> id;
};

class AddedVocabulary {
public:
    // Tokens that the model knows keep the model's id; the others get ids
    // after the model's vocabulary, in the order given. Normalised tokens are
    // matched as `normalizer` (may be null) writes them.
    static Result<AddedVocabulary> from_json(const nlohmann::json& list, const UnigramModel& model,
                                             const Normalizer* normalizer);

    // Spans of `text` covering it in order, with the tokens that are not
    // normalised matched (`normalized_pass` false) or the normalised ones
    // (true). An empty text gives no span.
    std::vector<TextSpan> split(std::string_view text, bool normalized_pass) const;

    std::optional<int64_t> token_to_id(std::string_view content) const;
    const std::string* id_to_token(int64_t id) const;
    bool is_special_content(std::string_view content) const;
    // The largest id of an added token, if any.
    std::optional<int64_t> max_id() const;

private:
    struct Entry {
        AddedToken token;
        int64_t id = 0;
    };
    const Entry* entry_of(int64_t id) const;

    std::vector<Entry> m_entries;
    std::unordered_map<int64_t, std::size_t> m_by_id;
    std::unordered_map<std::string, int64_t> m_by_content;
    std::vector<std::string> m_special;
    // Patterns of each pass, the value being the token's id.
    PieceTrie m_raw_patterns;
    PieceTrie m_normalized_patterns;
};

}  // namespace pagora::tokenizer
