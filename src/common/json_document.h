#pragma once
// Reading JSON documents that come from outside (model files, voice
// descriptions) with a bound on their nesting.
//
// The JSON reader itself does not recurse, but copying, comparing or writing
// a document out does, and so do the readers of nested components: a file
// nested a million levels deep would exhaust the stack of any of them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora {

// Deeper than any model file needs: real ones nest a handful of levels.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// Whether arrays and objects in `text` nest deeper than `limit` levels;
// counted in one pass without building anything, strings skipped.
bool json_nesting_exceeds(std::string_view text, std::size_t limit);

// Parses a whole JSON document; `name` says what it is in the texts
// ("config.json", "The voice's description"). Errors, where the line and the
// column (counted in characters, from 1) say where the file stops making sense:
// "<name> is damaged: it is not valid JSON at line <l>, column <c>.",
// "<name> is damaged: it breaks off at line <l>, column <c>, before its end.",
// or "<name> could not be read: it nests deeper than <limit> levels.".
Result<nlohmann::json> parse_json_document(std::string_view text, std::string_view name,
                                           std::size_t limit = MAX_JSON_DEPTH);
Result<nlohmann::json> parse_json_document(std::span<const std::uint8_t> bytes, std::string_view name,
                                           std::size_t limit = MAX_JSON_DEPTH);

// Where a byte offset lies in a text: its line and column, both from 1, the
// column counted in UTF-8 characters.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPosition text_position(std::string_view text, std::size_t offset);

}  // namespace pagora
