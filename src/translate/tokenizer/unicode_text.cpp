#include "translate/tokenizer/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

#include "common/utf8.h"

namespace pagora::tokenizer {

namespace {

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Step step = decode_utf8_at(text, at);
        char32_t code_point = step.code_point;
        at += step.length;
        if (code_point < 0x10000) {
            out.push_back(static_cast<char16_t>(code_point));
        } else {
            code_point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
        }
    }
    return out;
}

void append_utf16(std::string& out, const char16_t* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, unit);
    }
}

bool is_ascii(std::string_view text) {
    for (unsigned char byte : text) {
        if (byte >= 0x80) return false;
    }
    return true;
}

}  // namespace

bool is_whitespace(char32_t code_point) {
    if (code_point < 0x80) {
        return code_point == ' ' || (code_point >= 0x09 && code_point <= 0x0D);
    }
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t code_point) {
    const auto c = static_cast<UChar32>(code_point);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_word_character(char32_t code_point) {
    const auto c = static_cast<UChar32>(code_point);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return true;
    const auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

std::string to_lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
            ++at;
            continue;
        }
        const Utf8Step step = decode_utf8_at(text, at);
        const char32_t code_point = step.code_point;
        const std::size_t length = step.length;
        if (!u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_CHANGES_WHEN_LOWERCASED)) {
            out.append(text.substr(at, length));
        } else {
            const std::u16string source = to_utf16(text.substr(at, length));
            char16_t lowered[16];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t size = u_strToLower(reinterpret_cast<UChar*>(lowered), 16,
                                              reinterpret_cast<const UChar*>(source.data()),
                                              static_cast<int32_t>(source.size()), "", &status);
            if (U_FAILURE(status)) {
                out.append(text.substr(at, length));
            } else {
                append_utf16(out, lowered, static_cast<std::size_t>(size));
            }
        }
        at += length;
    }
    return out;
}

std::string normalize_form(std::string_view text, NormalForm form) {
    if (is_ascii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = nullptr;
    switch (form) {
        case NormalForm::nfc: normalizer = unorm2_getNFCInstance(&status); break;
        case NormalForm::nfd: normalizer = unorm2_getNFDInstance(&status); break;
        case NormalForm::nfkc: normalizer = unorm2_getNFKCInstance(&status); break;
        case NormalForm::nfkd: normalizer = unorm2_getNFKDInstance(&status); break;
    }
    const std::u16string source = to_utf16(text);
    if (U_FAILURE(status) || normalizer == nullptr) return std::string(text);
    std::vector<char16_t> buffer(source.size() * 4 + 16);
    int32_t size = unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(source.data()),
                                    static_cast<int32_t>(source.size()), reinterpret_cast<UChar*>(buffer.data()),
                                    static_cast<int32_t>(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        buffer.resize(static_cast<std::size_t>(size));
        size = unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(source.data()),
                                static_cast<int32_t>(source.size()), reinterpret_cast<UChar*>(buffer.data()),
                                static_cast<int32_t>(buffer.size()), &status);
    }
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    append_utf16(out, buffer.data(), static_cast<std::size_t>(size));
    return out;
}

namespace {

int break_class(char32_t code_point) {
    return u_getIntPropertyValue(static_cast<UChar32>(code_point), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

bool is_pictographic(char32_t code_point) {
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_EXTENDED_PICTOGRAPHIC);
}

}  // namespace

std::size_t grapheme_length_at(std::string_view text, std::size_t at) {
    // An ASCII character other than CR followed by ASCII (or the end) stands
    // alone: only non-ASCII characters extend a cluster.
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80 && first != '\r' &&
        (at + 1 == text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80)) {
        return 1;
    }
    const Utf8Step first_step = decode_utf8_at(text, at);
    char32_t previous = first_step.code_point;
    std::size_t end = at + first_step.length;
    int previous_class = break_class(previous);
    // Emoji sequences (pictograph, extenders, joiner, pictograph) and
    // regional-indicator pairs need a little state.
    bool in_emoji = is_pictographic(previous);
    bool emoji_before_joiner = false;
    int regional_count = previous_class == U_GCB_REGIONAL_INDICATOR ? 1 : 0;
    while (end < text.size()) {
        const Utf8Step next_step = decode_utf8_at(text, end);
        const char32_t next = next_step.code_point;
        const int next_class = break_class(next);
        bool joins = false;
        if (previous_class == U_GCB_CR && next_class == U_GCB_LF) {
            joins = true;
        } else if (previous_class == U_GCB_CONTROL || previous_class == U_GCB_CR || previous_class == U_GCB_LF ||
                   next_class == U_GCB_CONTROL || next_class == U_GCB_CR || next_class == U_GCB_LF) {
            joins = false;
        } else if (previous_class == U_GCB_L && (next_class == U_GCB_L || next_class == U_GCB_V ||
                                                 next_class == U_GCB_LV || next_class == U_GCB_LVT)) {
            joins = true;
        } else if ((previous_class == U_GCB_LV || previous_class == U_GCB_V) &&
                   (next_class == U_GCB_V || next_class == U_GCB_T)) {
            joins = true;
        } else if ((previous_class == U_GCB_LVT || previous_class == U_GCB_T) && next_class == U_GCB_T) {
            joins = true;
        } else if (next_class == U_GCB_EXTEND || next_class == U_GCB_ZWJ || next_class == U_GCB_SPACING_MARK) {
            joins = true;
        } else if (previous_class == U_GCB_PREPEND) {
            joins = true;
        } else if (previous_class == U_GCB_ZWJ && emoji_before_joiner && is_pictographic(next)) {
            joins = true;
        } else if (previous_class == U_GCB_REGIONAL_INDICATOR && next_class == U_GCB_REGIONAL_INDICATOR &&
                   regional_count % 2 == 1) {
            joins = true;
        }
        if (!joins) break;
        // Track the emoji state: a pictograph followed by extenders, then a joiner.
        if (next_class == U_GCB_ZWJ) {
            emoji_before_joiner = in_emoji;
        } else if (next_class != U_GCB_EXTEND) {
            emoji_before_joiner = false;
            in_emoji = is_pictographic(next);
        }
        if (next_class == U_GCB_ZWJ) in_emoji = false;
        regional_count = next_class == U_GCB_REGIONAL_INDICATOR ? regional_count + 1 : 0;
        previous = next;
        previous_class = next_class;
        end += next_step.length;
    }
    return end - at;
}

}  // namespace pagora::tokenizer
