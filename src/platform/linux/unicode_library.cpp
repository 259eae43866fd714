// ICU linked directly: libicu is always there on Linux.

#include "platform/unicode_library.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace pagora::unicode {

// The Windows side calls icu.dll with the same numbers, known from these
// headers only here.
static_assert(static_cast<UProperty>(Property::alphabetic) == UCHAR_ALPHABETIC);
// Each assert fails the build if the shared enumerators drift from ICU's own values, since every
// call below passes them across by a plain cast.
static_assert(static_cast<UProperty>(Property::join_control) == UCHAR_JOIN_CONTROL);
static_assert(static_cast<UProperty>(Property::white_space) == UCHAR_WHITE_SPACE);
static_assert(static_cast<UProperty>(Property::changes_when_lowercased) == UCHAR_CHANGES_WHEN_LOWERCASED);
static_assert(static_cast<UProperty>(Property::extended_pictographic) == UCHAR_EXTENDED_PICTOGRAPHIC);
static_assert(static_cast<UProperty>(Property::grapheme_cluster_break) == UCHAR_GRAPHEME_CLUSTER_BREAK);
static_assert(category::non_spacing_mark == U_NON_SPACING_MARK);
static_assert(category::enclosing_mark == U_ENCLOSING_MARK);
static_assert(category::combining_spacing_mark == U_COMBINING_SPACING_MARK);
static_assert(category::decimal_digit_number == U_DECIMAL_DIGIT_NUMBER);
static_assert(category::letter_number == U_LETTER_NUMBER);
static_assert(category::other_number == U_OTHER_NUMBER);
static_assert(category::connector_punctuation == U_CONNECTOR_PUNCTUATION);
static_assert(grapheme_break::control == U_GCB_CONTROL && grapheme_break::cr == U_GCB_CR &&
              grapheme_break::extend == U_GCB_EXTEND && grapheme_break::l == U_GCB_L && grapheme_break::lf == U_GCB_LF &&
              grapheme_break::lv == U_GCB_LV && grapheme_break::lvt == U_GCB_LVT && grapheme_break::t == U_GCB_T &&
              grapheme_break::v == U_GCB_V && grapheme_break::spacing_mark == U_GCB_SPACING_MARK &&
              grapheme_break::prepend == U_GCB_PREPEND &&
              grapheme_break::regional_indicator == U_GCB_REGIONAL_INDICATOR && grapheme_break::zwj == U_GCB_ZWJ);
// to_lower and normalize pass ErrorCode to ICU and back by casts; buffer_overflow is how a caller
// learns that the destination was too small.
static_assert(no_error == U_ZERO_ERROR && buffer_overflow == U_BUFFER_OVERFLOW_ERROR);
// char16_t buffers are reinterpret_cast to UChar below, which relies on the two types having the
// same size.
static_assert(sizeof(UChar) == sizeof(char16_t));

// ICU is linked directly, so there is nothing to load and the status is always success.
Status library_status() { return {}; }

bool has_binary_property(char32_t code_point, Property property) {
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), static_cast<UProperty>(property));
}

std::int32_t int_property_value(char32_t code_point, Property property) {
    return u_getIntPropertyValue(static_cast<UChar32>(code_point), static_cast<UProperty>(property));
}

std::int32_t char_type(char32_t code_point) { return u_charType(static_cast<UChar32>(code_point)); }

// ICU returns the full length of the result even when it exceeds capacity, setting the buffer
// overflow error, so a caller can size a buffer and call again. The empty locale selects root case
// rules.
std::int32_t to_lower(char16_t* destination, std::int32_t capacity, const char16_t* source, std::int32_t length,
                      ErrorCode& error) {
    // The caller's error is passed in as well: by ICU convention a call that starts with a failure
    // code does nothing.
    UErrorCode status = static_cast<UErrorCode>(error);
    const std::int32_t size = u_strToLower(reinterpret_cast<UChar*>(destination), capacity,
                                           reinterpret_cast<const UChar*>(source), length, "", &status);
    error = status;
    return size;
}

std::int32_t normalize(NormalForm form, const char16_t* source, std::int32_t length, char16_t* destination,
                       std::int32_t capacity, ErrorCode& error) {
    UErrorCode status = static_cast<UErrorCode>(error);
    const UNormalizer2* normalizer = nullptr;
    switch (form) {
        // These instances belong to ICU and are never released here; a lookup failure is reported
        // through status.
        case NormalForm::nfc: normalizer = unorm2_getNFCInstance(&status); break;
        case NormalForm::nfd: normalizer = unorm2_getNFDInstance(&status); break;
        case NormalForm::nfkc: normalizer = unorm2_getNFKCInstance(&status); break;
        case NormalForm::nfkd: normalizer = unorm2_getNFKDInstance(&status); break;
    }
    std::int32_t size = 0;
    // When the lookup has failed, normalize returns 0 and passes that error back.
    if (U_SUCCESS(status)) {
        // ICU requires source and destination to be separate buffers; like to_lower, this returns
        // the needed length with buffer overflow when capacity is too small.
        size = unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(source), length,
                                reinterpret_cast<UChar*>(destination), capacity, &status);
    }
    error = status;
    return size;
}

}  // namespace pagora::unicode
