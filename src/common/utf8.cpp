/*
 * Decodes and encodes UTF-8 over byte strings. decode_utf8_at is the single decoder: it checks one
 * sequence by its lead byte and each continuation's allowed range, and on error reports how many
 * bytes to replace. decode_utf8, is_valid_utf8 and utf8_lossy all walk the text with it by each
 * step's length; append_utf8 is the encoder.
 */
#include "common/utf8.h"

namespace pagora {

Utf8Step decode_utf8_at(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    const Utf8Step ill_formed{replacement_character, 1, false};
    std::size_t length;
    char32_t code_point;
    // The range of the first continuation byte, which rules out overlong
    // forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // Bytes 80..C1 (continuations and overlong two-byte leads) and F5..FF fall to the else and are
    // replaced one byte at a time.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        // E0 A0 80 is U+0800, the smallest three-byte value; ED 9F BF is U+D7FF, the last one
        // below the surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return ill_formed;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // What was read so far is the maximal subpart.
        if (at + i >= bytes.size()) return {replacement_character, i, false};
        const unsigned char next = byte(at + i);
        // For E6 97 78 the 78 fails at i = 2, so length 2 covers E6 97 and the x is decoded on the
        // next step.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {replacement_character, i, false};
        // Each continuation adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length, true};
}

std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    // There are never more code points than bytes, since each step takes at least one byte.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step step = decode_utf8_at(bytes, at);
        out.push_back(step.code_point);
        at += step.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = replacement_character;
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t code_point : code_points) append_utf8(out, code_point);
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step step = decode_utf8_at(bytes, at);
        if (!step.well_formed) return false;
        at += step.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step step = decode_utf8_at(bytes, at);
        if (step.well_formed) {
            // Well-formed sequences are copied as their original bytes rather than re-encoded.
            out.append(bytes.substr(at, step.length));
        } else {
            append_utf8(out, replacement_character);
        }
        at += step.length;
    }
    return out;
}

}  // namespace pagora
