/*
 * Splits a leading ">>name<<" tag off a source text and encodes that tag as its one vocabulary id,
 * ahead of the tokenizer's ids for the rest; a text without a well-formed tag is encoded whole.
 */
#include "translate/target_tag.h"

#include <string>

namespace pagora {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<LeadingTag> split_leading_tag(std::string_view text) {
    if (!text.starts_with(">>")) return std::nullopt;
    const std::size_t close = text.find("<<", 2);
    // The search starts at 2, so the opening ">>" is never taken as the close, and close 2 means
    // an empty name. For ">>es<< Hola", close is 4, the tag is ">>es<<" and the rest is "Hola".
    if (close == std::string_view::npos || close == 2) return std::nullopt;
    for (std::size_t i = 2; i < close; ++i) {
        if (is_space(text[i])) return std::nullopt;
    }
    std::string_view rest = text.substr(close + 2);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    return LeadingTag{text.substr(0, close + 2), rest};
}

Result<std::vector<std::int64_t>> encode_source_text(const Tokenizer& tokenizer, std::string_view text) {
    const auto tagged = split_leading_tag(text);
    // This covers both an untagged text and a malformed tag such as ">><<": the whole text goes to
    // the tokenizer.
    if (!tagged) return tokenizer.encode(text, true);
    const auto id = tokenizer.token_to_id(tagged->tag);
    if (!id) return fail("the model has no target language tag " + std::string(tagged->tag));
    const std::int64_t leading[] = {*id};
    return tokenizer.encode_after(leading, tagged->rest, true);
}

}  // namespace pagora
