#pragma once
// The few calls of ICU's C interface that give the tokenizer its Unicode
// tables. On Linux they go straight into libicu; on Windows they go into the
// system's icu.dll (Windows 10 1903 and later), whose exports carry no
// version in their names, bound on first use. The numbers below are ICU's
// own: its property, category and error values never change between versions.

#include <cstdint>

#include "common/result.h"

namespace pagora::unicode {

// UProperty: binary properties and the one integer property used.
enum class Property : std::int32_t {
    alphabetic = 0,
    join_control = 20,
    white_space = 31,
    changes_when_lowercased = 51,
    extended_pictographic = 64,
    grapheme_cluster_break = 0x1012,
};

// UCharCategory values, as char_type answers them.
namespace category {
inline constexpr std::int32_t non_spacing_mark = 6;
inline constexpr std::int32_t enclosing_mark = 7;
inline constexpr std::int32_t combining_spacing_mark = 8;
inline constexpr std::int32_t decimal_digit_number = 9;
inline constexpr std::int32_t letter_number = 10;
inline constexpr std::int32_t other_number = 11;
inline constexpr std::int32_t connector_punctuation = 22;
}  // namespace category

// UGraphemeClusterBreak values of Property::grapheme_cluster_break.
namespace grapheme_break {
inline constexpr std::int32_t control = 1;
inline constexpr std::int32_t cr = 2;
inline constexpr std::int32_t extend = 3;
inline constexpr std::int32_t l = 4;
inline constexpr std::int32_t lf = 5;
inline constexpr std::int32_t lv = 6;
inline constexpr std::int32_t lvt = 7;
inline constexpr std::int32_t t = 8;
inline constexpr std::int32_t v = 9;
inline constexpr std::int32_t spacing_mark = 10;
inline constexpr std::int32_t prepend = 11;
inline constexpr std::int32_t regional_indicator = 12;
inline constexpr std::int32_t zwj = 17;
}  // namespace grapheme_break

// UErrorCode: zero is success, above zero a failure.
using ErrorCode = std::int32_t;
inline constexpr ErrorCode no_error = 0;
inline constexpr ErrorCode buffer_overflow = 15;
inline bool failed(ErrorCode code) { return code > no_error; }

enum class NormalForm { nfc, nfd, nfkc, nfkd };

// Success when the calls below can answer; on Windows otherwise
// "icu.dll could not be loaded: <the system's text>" (or the name of an
// export it lacks). The library is looked for once per process. Any thread.
Status library_status();

// Without the library (see library_status) the calls answer as for a code
// point that has no property, and the text calls fail.
bool has_binary_property(char32_t code_point, Property property);
std::int32_t int_property_value(char32_t code_point, Property property);
// The general category (u_charType).
std::int32_t char_type(char32_t code_point);

// Full lower-case mapping of UTF-16 text without locale rules (u_strToLower):
// the length of the result, which may exceed `capacity` (then `error` is
// buffer_overflow).
std::int32_t to_lower(char16_t* destination, std::int32_t capacity, const char16_t* source, std::int32_t length,
                      ErrorCode& error);

// The text in the normalisation form (unorm2_normalize over the form's shared
// instance): the length of the result, which may exceed `capacity` (then
// `error` is buffer_overflow).
std::int32_t normalize(NormalForm form, const char16_t* source, std::int32_t length, char16_t* destination,
                       std::int32_t capacity, ErrorCode& error);

}  // namespace pagora::unicode
