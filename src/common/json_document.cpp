#include "common/json_document.h"

#include <string>

namespace pagora {

bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

Result<nlohmann::json> parse_json_document(std::string_view text, std::size_t limit) {
    if (json_nesting_exceeds(text, limit)) return fail("JSON nested deeper than " + std::to_string(limit) + " levels");
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return fail(error.what());
    }
}

Result<nlohmann::json> parse_json_document(std::span<const std::uint8_t> bytes, std::size_t limit) {
    return parse_json_document(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limit);
}

}  // namespace pagora
