#pragma once
// UTF-8 over plain byte strings: checks, decoding to code points, encoding.
//
// Ill-formed input is replaced as the Unicode standard recommends: each
// maximal subpart of an ill-formed sequence (the longest start of a
// well-formed sequence there, or else the one byte) becomes one U+FFFD. So
// "\xE6\x97x" reads as U+FFFD "x", and "\xED\xA0\x80" (a surrogate) as three
// U+FFFD. Overlong forms, surrogates and values above U+10FFFF are ill-formed.

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora {

inline constexpr char32_t replacement_character = 0xFFFD;

// One step of decoding: the code point at a position and the bytes it takes.
struct Utf8Step {
    char32_t code_point;  // U+FFFD for ill-formed bytes
    std::size_t length;   // the whole sequence, or the maximal subpart; at least 1
    bool well_formed;     // false when code_point stands in for ill-formed bytes
};

// The code point starting at bytes[at]; `at` must be below bytes.size().
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t at);

// Every code point of the bytes, ill-formed parts replaced.
std::u32string decode_utf8(std::string_view bytes);

// Appends the code point's UTF-8 form; a value that is no Unicode scalar
// value (a surrogate, or above U+10FFFF) is written as U+FFFD, so the output
// is always well-formed.
void append_utf8(std::string& out, char32_t code_point);

// The UTF-8 form of the code points, as append_utf8 writes each.
std::string encode_utf8(std::u32string_view code_points);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes with each maximal ill-formed subpart replaced by U+FFFD; valid
// text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace pagora
