#pragma once
// Byte strings, well-formed and not, with the code points each must read as:
// every maximal subpart of an ill-formed sequence is one U+FFFD. Shared by
// the tests of every part that decodes text, so that they all read the same
// bytes the same way.

#include <string>
#include <vector>

namespace pagora::testing {

struct Utf8Reading {
    const char* what;
    std::string bytes;
    std::u32string code_points;
    bool well_formed;
};

inline const std::vector<Utf8Reading>& utf8_readings() {
    constexpr char32_t r = 0xFFFD;
    static const std::vector<Utf8Reading> readings{
        {"empty", "", U"", true},
        {"ascii", "ab", U"ab", true},
        {"two to four bytes", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\x96", U"\u00E9\u65E5\U0001F4D6", true},
        {"lowest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", U"\u0080\u0800\U00010000", true},
        {"highest of each length", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", U"\u07FF\uFFFF\U0010FFFF", true},
        {"a real replacement character", "\xEF\xBF\xBD", {r}, true},
        {"lone continuation", "a\x80" "b", {U'a', r, U'b'}, false},
        {"continuations in a row", "\x80\xBF\x80", {r, r, r}, false},
        {"overlong two bytes", "\xC0\xAF", {r, r}, false},
        {"overlong two bytes, highest", "\xC1\xBF", {r, r}, false},
        {"overlong three bytes", "\xE0\x80\xAF", {r, r, r}, false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", {r, r, r, r}, false},
        {"high surrogate", "\xED\xA0\x80", {r, r, r}, false},
        {"low surrogate", "\xED\xBF\xBF", {r, r, r}, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {r, r, r, r}, false},
        {"lead above F4", "\xF5\x80\x80\x80", {r, r, r, r}, false},
        {"bytes never used", "\xFE\xFF", {r, r}, false},
        {"truncated two bytes at the end", "a\xC3", {U'a', r}, false},
        {"truncated three bytes at the end", "\xE6\x97", {r}, false},
        {"truncated four bytes at the end", "\xF0\x9F\x93", {r}, false},
        {"truncated before ascii", "\xE6\x97x", {r, U'x'}, false},
        {"truncated before a whole character", "\xF0\x9F\x93\xE6\x97\xA5", {r, U'\u65E5'}, false},
        {"a whole character, then a lone continuation", "\xE1\x80\x80\x80", {U'\u1000', r}, false},
        {"the Unicode standard's example", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
         {U'a', r, r, r, U'b', r, U'c', r, r, U'd'}, false},
    };
    return readings;
}

}  // namespace pagora::testing
