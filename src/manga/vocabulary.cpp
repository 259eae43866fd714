/*
 * Splits the lossily decoded file into one token per line, so a token's id is its line index. A CR
 * is removed only when an LF follows it; a lone final CR stays in the token.
 */
#include "manga/vocabulary.h"

#include "common/utf8.h"

namespace pagora {

std::vector<std::string> parse_vocabulary(std::string_view file) {
    const std::string text = utf8_lossy(file);
    std::vector<std::string> tokens;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        tokens.emplace_back(line);
        // With no LF left, the rest is the last token, so a file ending in LF adds no empty token
        // after it.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return tokens;
}

}  // namespace pagora
