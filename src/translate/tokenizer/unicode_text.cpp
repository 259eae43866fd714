/*
 * Implements the tokenizer's Unicode helpers on top of the platform Unicode library. The character
 * tests take an ASCII shortcut where they can and otherwise ask the library for properties and
 * general categories. Lower-casing and normalisation pass non-ASCII text to the library as UTF-16
 * and turn the result back into UTF-8 with the local converters. grapheme_length_at applies the
 * cluster-break rules itself. It reads each code point's break class from the library and carries
 * emoji and regional-indicator state along the scan.
 */
#include "translate/tokenizer/unicode_text.h"

#include <cstdint>
#include <vector>

#include "common/ascii_case.h"
#include "common/utf8.h"
#include "platform/unicode_library.h"

namespace pagora::tokenizer {

namespace {

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    // Reserving one unit per byte is enough, since no code point needs more UTF-16 units than
    // UTF-8 bytes.
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Step step = decode_utf8_at(text, at);
        char32_t code_point = step.code_point;
        at += step.length;
        // Code points above the basic plane become a surrogate pair. For example, U+1F600 minus
        // 0x10000 is 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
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
        // A high surrogate joins the unit after it only when that unit is a low surrogate; any
        // other unit goes to append_utf8 as it is.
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
        // ASCII whitespace is space plus tab through carriage return (0x09–0x0D), answered without
        // a library call.
        return code_point == ' ' || (code_point >= 0x09 && code_point <= 0x0D);
    }
    return unicode::has_binary_property(code_point, unicode::Property::white_space);
}

bool is_alphanumeric(char32_t code_point) {
    // Alphabetic code points pass, as do those in the Nd, Nl or No categories.
    if (unicode::has_binary_property(code_point, unicode::Property::alphabetic)) return true;
    const std::int32_t category = unicode::char_type(code_point);
    return category == unicode::category::decimal_digit_number || category == unicode::category::letter_number ||
           category == unicode::category::other_number;
}

bool is_word_character(char32_t code_point) {
    if (unicode::has_binary_property(code_point, unicode::Property::alphabetic) ||
        unicode::has_binary_property(code_point, unicode::Property::join_control)) {
        return true;
    }
    switch (unicode::char_type(code_point)) {
        case unicode::category::non_spacing_mark:
        case unicode::category::enclosing_mark:
        case unicode::category::combining_spacing_mark:
        case unicode::category::decimal_digit_number:
        case unicode::category::connector_punctuation: return true;
        default: return false;
    }
}

std::string to_lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // ASCII bytes are lowered one by one without decoding.
        if (byte < 0x80) {
            out.push_back(ascii_lower(static_cast<char>(byte)));
            ++at;
            continue;
        }
        const Utf8Step step = decode_utf8_at(text, at);
        const char32_t code_point = step.code_point;
        const std::size_t length = step.length;
        // Code points that lower-casing leaves alone are copied as their original bytes.
        if (!unicode::has_binary_property(code_point, unicode::Property::changes_when_lowercased)) {
            out.append(text.substr(at, length));
        } else {
            const std::u16string source = to_utf16(text.substr(at, length));
            // Each code point is lowered alone into a 16-unit buffer; on any failure status its
            // original bytes are kept.
            char16_t lowered[16];
            unicode::ErrorCode status = unicode::no_error;
            const std::int32_t size =
                unicode::to_lower(lowered, 16, source.data(), static_cast<std::int32_t>(source.size()), status);
            if (unicode::failed(status)) {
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
    // ASCII text is the same in all four forms, so the conversion is skipped.
    if (is_ascii(text)) return std::string(text);
    unicode::NormalForm library_form = unicode::NormalForm::nfc;
    switch (form) {
        case NormalForm::nfc: library_form = unicode::NormalForm::nfc; break;
        case NormalForm::nfd: library_form = unicode::NormalForm::nfd; break;
        case NormalForm::nfkc: library_form = unicode::NormalForm::nfkc; break;
        case NormalForm::nfkd: library_form = unicode::NormalForm::nfkd; break;
    }
    const std::u16string source = to_utf16(text);
    const auto source_size = static_cast<std::int32_t>(source.size());
    // The first buffer allows four units per input unit plus 16. On an overflow status it is
    // resized to the returned size and normalisation runs once more. Any remaining failure returns
    // the input unchanged.
    std::vector<char16_t> buffer(source.size() * 4 + 16);
    unicode::ErrorCode status = unicode::no_error;
    std::int32_t size = unicode::normalize(library_form, source.data(), source_size, buffer.data(),
                                           static_cast<std::int32_t>(buffer.size()), status);
    if (status == unicode::buffer_overflow) {
        status = unicode::no_error;
        buffer.resize(static_cast<std::size_t>(size));
        size = unicode::normalize(library_form, source.data(), source_size, buffer.data(),
                                  static_cast<std::int32_t>(buffer.size()), status);
    }
    if (unicode::failed(status)) return std::string(text);
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    append_utf16(out, buffer.data(), static_cast<std::size_t>(size));
    return out;
}

namespace {

int break_class(char32_t code_point) {
    return unicode::int_property_value(code_point, unicode::Property::grapheme_cluster_break);
}

bool is_pictographic(char32_t code_point) {
    return unicode::has_binary_property(code_point, unicode::Property::extended_pictographic);
}

}  // namespace

std::size_t grapheme_length_at(std::string_view text, std::size_t at) {
    namespace cluster = unicode::grapheme_break;
    // An ASCII character other than CR followed by ASCII (or the end) stands
    // alone: only non-ASCII characters extend a cluster.
    const auto first = static_cast<unsigned char>(text[at]);
    // Example: in "ab", 'a' is followed by ASCII, so its cluster is 1 byte. CR is excluded because
    // CR followed by LF forms one cluster.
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
    // regional_count is the length of the current run of regional indicators.
    int regional_count = previous_class == cluster::regional_indicator ? 1 : 0;
    while (end < text.size()) {
        const Utf8Step next_step = decode_utf8_at(text, end);
        const char32_t next = next_step.code_point;
        const int next_class = break_class(next);
        bool joins = false;
        // CR followed by LF joins; any other pairing that involves a control, CR or LF breaks.
        if (previous_class == cluster::cr && next_class == cluster::lf) {
            joins = true;
        } else if (previous_class == cluster::control || previous_class == cluster::cr || previous_class == cluster::lf ||
                   next_class == cluster::control || next_class == cluster::cr || next_class == cluster::lf) {
            joins = false;
        } else if (previous_class == cluster::l && (next_class == cluster::l || next_class == cluster::v ||
                                                 next_class == cluster::lv || next_class == cluster::lvt)) {
            joins = true;
        } else if ((previous_class == cluster::lv || previous_class == cluster::v) &&
                   (next_class == cluster::v || next_class == cluster::t)) {
            joins = true;
        } else if ((previous_class == cluster::lvt || previous_class == cluster::t) && next_class == cluster::t) {
            joins = true;
        } else if (next_class == cluster::extend || next_class == cluster::zwj || next_class == cluster::spacing_mark) {
            joins = true;
        } else if (previous_class == cluster::prepend) {
            joins = true;
        } else if (previous_class == cluster::zwj && emoji_before_joiner && is_pictographic(next)) {
            joins = true;
        } else if (previous_class == cluster::regional_indicator && next_class == cluster::regional_indicator &&
                   regional_count % 2 == 1) {
            joins = true;
        }
        if (!joins) break;
        // Track the emoji state: a pictograph followed by extenders, then a joiner.
        if (next_class == cluster::zwj) {
            emoji_before_joiner = in_emoji;
        } else if (next_class != cluster::extend) {
            emoji_before_joiner = false;
            in_emoji = is_pictographic(next);
        }
        // A joiner clears in_emoji, so a later joiner needs a fresh pictograph before it.
        if (next_class == cluster::zwj) in_emoji = false;
        regional_count = next_class == cluster::regional_indicator ? regional_count + 1 : 0;
        previous = next;
        previous_class = next_class;
        end += next_step.length;
    }
    return end - at;
}

}  // namespace pagora::tokenizer
