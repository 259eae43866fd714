/*
 * Draws the per-launch request key and compares a presented key with it: random bytes are written
 * as Z85 text, and the comparison looks at every character whatever the first difference is.
 */
#include "app/request_key.h"

#include <array>

#include "platform/secure_random.h"

namespace pagora {

namespace {
constexpr std::string_view kZ85Digits =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Five characters for each whole group of four bytes: the 16 key bytes give 20 characters.
    // Bytes after the last whole group are not encoded.
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        std::uint32_t value = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                              (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        char group[5];
        // Filling from the last digit leftwards puts the remainder of the first division, the
        // least significant digit, at the end.
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = kZ85Digits[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

Result<std::string> new_request_key() {
    std::array<std::uint8_t, 16> bytes{};
    PAGORA_CHECK(fill_secure_random(bytes));
    return z85_encode(bytes);
}

bool keys_match(std::string_view expected, std::string_view given) {
    // Keys of different lengths are refused at once, so only the length shows in the time taken.
    if (expected.size() != given.size()) return false;
    // Every byte pair is XORed into one accumulator with no early exit; any differing position
    // leaves it nonzero.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    }
    return difference == 0;
}

}  // namespace pagora
