/*
 * Reads the pattern of a Replace component from JSON and applies it to text. from_json keeps
 * either a literal string or a compiled RE2 regex, and replace_all chooses its path by whether the
 * regex is set. The literal path is a plain find loop. The regex path runs repeated unanchored
 * matches from a moving search position. Both paths build a new string left to right from the
 * unmatched stretches and the replacement.
 */
#include "translate/tokenizer/text_pattern.h"

#include <re2/re2.h>

#include "common/utf8.h"
#include "translate/tokenizer/unicode_text.h"

namespace pagora::tokenizer {

Result<TextPattern> TextPattern::from_json(const nlohmann::json& value, std::string_view component) {
    const std::string shape = std::string(component) + " pattern must be {\"String\": ...} or {\"Regex\": ...}";
    if (!value.is_object()) return fail(shape);
    TextPattern pattern;
    // "String" is tried first, so an object that carries both keys is read as a literal.
    if (auto literal = value.find("String"); literal != value.end() && literal->is_string()) {
        pattern.m_literal = literal->get<std::string>();
        return pattern;
    }
    if (auto regex = value.find("Regex"); regex != value.end() && regex->is_string()) {
        RE2::Options options;
        // A compile error reaches the caller through the returned failure text instead of RE2's
        // log.
        options.set_log_errors(false);
        auto compiled = std::make_shared<RE2>(regex->get<std::string>(), options);
        if (!compiled->ok()) {
            return fail(std::string(component) + " pattern is not a valid regular expression: " + compiled->error());
        }
        pattern.m_regex = std::move(compiled);
        return pattern;
    }
    return fail(shape);
}

std::string TextPattern::replace_all(std::string_view text, std::string_view content) const {
    std::string out;
    if (!m_regex) {
        // An empty literal would match at every position without advancing `from`, so the text
        // comes back unchanged.
        if (m_literal.empty()) return std::string(text);
        std::size_t from = 0;
        while (true) {
            const std::size_t found = text.find(m_literal, from);
            if (found == std::string_view::npos) break;
            out.append(text.substr(from, found - from));
            out.append(content);
            from = found + m_literal.size();
        }
        out.append(text.substr(from));
        return out;
    }
    // `copied` is how far the input has been copied to `out`, and `search` is where the next match
    // may begin. The two differ only after an empty match.
    std::size_t copied = 0;
    std::size_t search = 0;
    re2::StringPiece match;
    const re2::StringPiece whole(text.data(), text.size());
    while (search <= text.size() && m_regex->Match(whole, search, text.size(), RE2::UNANCHORED, &match, 1)) {
        const auto start = static_cast<std::size_t>(match.data() - text.data());
        const std::size_t end = start + match.size();
        if (end == start) {
            // Empty matches replace nothing; step over one character.
            if (start >= text.size()) break;
            // Stepping by the decoded UTF-8 length keeps the next search on a code point boundary.
            // For example, an empty match at byte 3 just before "é" (2 bytes) resumes the search
            // at byte 5.
            search = start + decode_utf8_at(text, start).length;
            continue;
        }
        out.append(text.substr(copied, start - copied));
        out.append(content);
        copied = end;
        search = end;
    }
    if (copied < text.size()) out.append(text.substr(copied));
    return out;
}

}  // namespace pagora::tokenizer
