#include "files/book_name.h"

#include "common/percent_decode.h"
#include "common/utf8.h"

namespace pagora {

namespace {

// The code point at `at`, moving `at` past it.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const Utf8Step step = decode_utf8_at(text, at);
    at += step.length;
    return step.code_point;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_forbidden(char32_t c) {
    switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return true;
        default:
            return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

std::string_view trim_white_space(std::string_view text) {
    // Leading: walk forward one code point at a time.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_unicode_white_space(next_code_point(text, next))) break;
        start = next;
    }
    text.remove_prefix(start);
    // Trailing: find the last code point that is not white space.
    std::size_t end = 0, at = 0;
    while (at < text.size()) {
        const char32_t c = next_code_point(text, at);
        if (!is_unicode_white_space(c)) end = at;
    }
    return text.substr(0, end);
}

std::string_view trim_dots(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        const std::size_t start = at;
        const char32_t c = next_code_point(name, at);
        if (is_forbidden(c)) out += '-';
        else out.append(name.substr(start, at - start));
    }
    return out;
}

std::string book_name_from_header(std::string_view header) {
    const std::string text = sanitize_file_name(utf8_lossy(percent_decode(header)));
    const std::string_view name = trim_dots(trim_white_space(text));
    // A name of spaces and dots only (". ." leaves a space) is no name either.
    if (trim_white_space(name).empty()) return "Book";
    return std::string(name);
}

std::string numbered_book_file_name(std::string_view name, unsigned long number, std::size_t name_limit) {
    const std::string suffix = (number <= 1 ? std::string() : " " + std::to_string(number)) + ".pdf";
    std::size_t room = name_limit > suffix.size() ? name_limit - suffix.size() : 0;
    if (name.size() > room) {
        // Step back over continuation bytes so no character is split.
        while (room > 0 && (static_cast<unsigned char>(name[room]) & 0xC0) == 0x80) --room;
        name = name.substr(0, room);
    }
    return std::string(name) + suffix;
}

}  // namespace pagora
