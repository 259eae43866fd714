/*
 * Builds a case-insensitive glob for one extension. Each ASCII letter becomes a bracket pair of
 * its lower and upper form, and glob characters are bracketed. One leading dot is dropped, so
 * ".pdf" and "pdf" both give "*.[pP][dD][fF]".
 */
#include "platform/file_patterns.h"

#include "common/ascii_case.h"

namespace pagora {

std::string extension_pattern(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    std::string pattern = "*.";
    for (char c : extension) {
        if (is_ascii_letter(c)) {
            pattern += '[';
            pattern += ascii_lower(c);
            pattern += ascii_upper(c);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Glob characters are matched literally.
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

}  // namespace pagora
