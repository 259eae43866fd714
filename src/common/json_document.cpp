/*
 * Parses outside JSON with a depth bound: parse_json_document first scans with
 * json_nesting_exceeds, then parses with nlohmann::json, and maps a parse error's byte count to a
 * line and column through text_position for the failure text. The byte-span overload only
 * reinterprets the bytes and forwards.
 */
#include "common/json_document.h"

#include <algorithm>
#include <string>

namespace pagora {

bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // A backslash skips the next byte, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Depth is checked as each bracket opens, so "[[" with limit 1 fails at the second
            // bracket before any close is seen.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closer at depth zero is ignored rather than letting the count wrap below zero.
            --depth;
        }
    }
    return false;
}

TextPosition text_position(std::string_view text, std::size_t offset) {
    TextPosition position;
    // Offsets past the end are clamped, so a position at the end of the input lands just after the
    // last character.
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte: a new character
            ++position.column;
        }
    }
    return position;
}

Result<nlohmann::json> parse_json_document(std::string_view text, std::string_view name, std::size_t limit) {
    const std::string what(name);
    if (json_nesting_exceeds(text, limit)) {
        return fail(what + " could not be read: it nests deeper than " + std::to_string(limit) + " levels.");
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // The reader counts the bytes it read, the one it stopped at included.
        const std::size_t stopped_at = error.byte > 0 ? error.byte - 1 : 0;
        const TextPosition at = text_position(text, stopped_at);
        const std::string where = "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
        // An offset at or past the end means the reader ran out of input rather than meeting a bad
        // byte, so the break-off wording is chosen.
        if (stopped_at >= text.size()) return fail(what + " is damaged: it breaks off at " + where + ", before its end.");
        return fail(what + " is damaged: it is not valid JSON at " + where + ".");
    } catch (const nlohmann::json::exception&) {
        // Any other library exception carries no byte position, so this text names no place.
        return fail(what + " is damaged: it is not valid JSON.");
    }
}

Result<nlohmann::json> parse_json_document(std::span<const std::uint8_t> bytes, std::string_view name,
                                           std::size_t limit) {
    return parse_json_document(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name,
                               limit);
}

}  // namespace pagora
