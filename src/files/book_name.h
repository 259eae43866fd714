#pragma once
// The file name of a created book, from the percent-encoded name the page
// sends. Pure functions over UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora {

// Replaces / \ : * ? " < > | and every control character (U+0000..U+001F,
// U+007F..U+009F) by "-"; keeps everything else. Valid UTF-8 in and out.
std::string sanitize_file_name(std::string_view name);

// The book's name from the header text: percent-decoded, read as UTF-8 with
// invalid sequences replaced by U+FFFD, sanitised, trimmed of Unicode white
// space and then of dots at both ends; "Book" when nothing but white space
// is left.
std::string book_name_from_header(std::string_view header);

// The file name "<name>.pdf" (number 1) or "<name> <number>.pdf", with the
// name cut on a character boundary so that the whole file name takes at most
// `name_limit` bytes.
std::string numbered_book_file_name(std::string_view name, unsigned long number, std::size_t name_limit);

}  // namespace pagora
