#pragma once
// The search pattern of a Replace normalizer or decoder: {"String": text} or
// {"Regex": pattern}.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace re2 {
class RE2;
}

namespace pagora::tokenizer {

class TextPattern {
public:
    // Errors: "<component> pattern must be {\"String\": ...} or {\"Regex\": ...}",
    // "<component> pattern is not a valid regular expression: <reason>".
    static Result<TextPattern> from_json(const nlohmann::json& value, std::string_view component);

    // `text` with every non-overlapping match, left to right, replaced by
    // `content` (taken literally); empty matches are left alone.
    std::string replace_all(std::string_view text, std::string_view content) const;

private:
    std::string m_literal;
    std::shared_ptr<const re2::RE2> m_regex;
};

}  // namespace pagora::tokenizer
