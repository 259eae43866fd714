/*
 * Decodes UTF-8 one sequence at a time: the lead byte gives the length and the smallest value that
 * length may encode, and continuation bytes add six bits each.
 */
#include "tts/utf8.h"

namespace pagora {

std::u32string decode_utf8(std::string_view text) {
    constexpr char32_t replacement = 0xFFFD;
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        // A stray continuation byte (0x80–0xBF) or a lead of 0xF8 or above falls to the last
        // branch and becomes one U+FFFD, consuming one byte.
        if (lead < 0x80) { length = 1; value = lead; }
        else if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; minimum = 0x10000; }
        else { out.push_back(replacement); ++i; continue; }

        // Stops at the first byte that is not a continuation byte, so that byte starts the next
        // sequence: "\xE2\x82A" gives U+FFFD then 'A'.
        int taken = 1;
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            value = (value << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and becomes U+FFFD,
        // as do values above 0x10FFFF and surrogates.
        const bool valid = taken == length && value >= minimum && value <= 0x10FFFF &&
                           !(value >= 0xD800 && value <= 0xDFFF);
        out.push_back(valid ? value : replacement);
        i += taken;
    }
    return out;
}

}  // namespace pagora
