/*
 * Folds only A-Z with ascii_lower, byte by byte, so UTF-8 and every other byte pass unchanged and
 * comparisons do not depend on the locale.
 */
#include "common/ascii_case.h"

namespace pagora {

std::string ascii_lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folding keeps each byte's count, so texts of different sizes never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace pagora
