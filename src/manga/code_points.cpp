/*
 * Converts between UTF-8 bytes and code points. code_points_of walks the bytes once: it decodes
 * the sequence each lead byte starts, checks every following byte against the range allowed at
 * that position, and pushes U+FFFD in place of a malformed sequence. utf8_of encodes each code
 * point into one to four bytes, chosen by its range. The two functions share no state.
 */
#include "manga/code_points.h"

#include <cstddef>
#include <cstdint>

namespace pagora {

namespace {

// Pushed once for each malformed sequence and for each byte that cannot start a sequence.
constexpr char32_t kReplacement = 0xFFFD;

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u32string code_points_of(std::string_view bytes) {
    std::u32string out;
    // Each byte gives at most one code point, so the byte count is an upper bound.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        // The range the second byte may take, which rules out overlong forms,
        // surrogates and values above U+10FFFF.
        unsigned char second_low = 0x80, second_high = 0xBF;
        // C0 and C1 are left out because they could only start overlong two-byte forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            // After E0 a second byte below A0 would be overlong. After ED a second byte above 9F
            // would encode a surrogate, U+D800 to U+DFFF.
            if (lead == 0xE0) second_low = 0xA0;
            if (lead == 0xED) second_high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            // After F0 a second byte below 90 would be overlong. After F4 one above 8F would go
            // past U+10FFFF.
            if (lead == 0xF0) second_low = 0x90;
            if (lead == 0xF4) second_high = 0x8F;
        } else {
            // F5 to FF, C0, C1 and stray continuation bytes 80 to BF each become one U+FFFD and
            // advance one byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        bool valid = true;
        while (taken < length) {
            // A sequence cut short by the end of the input is malformed.
            if (i + taken >= bytes.size()) {
                valid = false;
                break;
            }
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            const bool in_range = taken == 1 ? (next >= second_low && next <= second_high) : is_continuation(next);
            if (!in_range) {
                valid = false;
                break;
            }
            // Example: E3 81 82 gives code 3, then (3 << 6) | 1 = 0xC1, then (0xC1 << 6) | 2 =
            // U+3042.
            code = (code << 6) | (next & 0x3F);
            ++taken;
        }
        out.push_back(valid ? code : kReplacement);
        // On failure `taken` counts only the lead and the bytes that fitted, so the offending byte
        // is read again as a new lead. For example, E3 81 41 gives U+FFFD and then 'A'.
        i += taken;
    }
    return out;
}

std::string utf8_of(std::u32string_view text) {
    std::string out;
    // One byte per code point is only a lower bound; longer encodings grow the string.
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Example: U+3042 gives E0 | 3 = E3, then 80 | ((0x3042 >> 6) & 0x3F) = 81, then 80 |
            // 2 = 82.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace pagora
