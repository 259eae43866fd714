#pragma once
// Case folding of the ASCII letters A-Z alone, for the names of protocols and
// formats (schemes, header names, media types, file extensions, markup's
// first words). Every other byte, UTF-8 included, stays as it is, whatever
// the process's locale. Pure functions.

#include <string>
#include <string_view>

namespace pagora {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string ascii_lowercase(std::string_view text);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, the ASCII letters of each in any case.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace pagora
