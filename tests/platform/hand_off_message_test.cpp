/*
 * Tests the hand-off wire format. encode_hand_off writes a little-endian field count, then each
 * field as a little-endian length followed by its raw bytes, with the working folder first.
 * decode_hand_off answers the fields only for a whole message. It answers nullopt while more bytes
 * could still complete the message, and it sets its flag only when no further bytes could make the
 * message whole.
 */
#include "platform/hand_off_message.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

// Writes the value as four bytes, lowest first, so expected messages can be built by hand.
std::string u32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

TEST(HandOffMessage, RoundTripsAndWaitsForWholeMessages) {
    const std::string bytes = encode_hand_off("/w|x", {"a", "", std::string("n\0ul", 4)});
    EXPECT_EQ(bytes, u32(4) + u32(4) + "/w|x" + u32(1) + "a" + u32(0) + u32(4) + std::string("n\0ul", 4));
    bool malformed = true;
    EXPECT_EQ(decode_hand_off(bytes, malformed),
              (std::vector<std::string>{"/w|x", "a", "", std::string("n\0ul", 4)}));
    EXPECT_FALSE(malformed);
    // Every proper prefix, including the empty one, is only unfinished: it gives nullopt without
    // the malformed flag, so a reader keeps waiting for more.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_EQ(decode_hand_off(bytes.substr(0, cut), malformed), std::nullopt) << cut;
        EXPECT_FALSE(malformed) << cut;
    }
    // An empty folder with no arguments still decodes to one field, so a count of one is a valid
    // message.
    EXPECT_EQ(decode_hand_off(encode_hand_off("", {}), malformed), (std::vector<std::string>{""}));
    EXPECT_FALSE(malformed);
}

TEST(HandOffMessage, MessagesThatCanNeverBeWholeAreMalformed) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case fails on its size alone: zero fields, a count above 65536, a field length past any
    // message, one extra byte, or a total that passes kMaxHandOffBytes once the eight header bytes
    // are added.
    const Case cases[] = {
        {"no fields", u32(0)},
        {"more fields than any launch has", u32((1u << 16) + 1) + u32(0)},
        {"a field longer than any message", u32(1) + u32(0x7FFFFFFF)},
        {"bytes beyond the end", encode_hand_off("/w", {"p"}) + "x"},
        {"longer than any message", u32(1) + u32(kMaxHandOffBytes) + std::string(kMaxHandOffBytes, 'a')},
    };
    for (const Case& c : cases) {
        bool malformed = false;
        EXPECT_EQ(decode_hand_off(c.bytes, malformed), std::nullopt) << c.what;
        EXPECT_TRUE(malformed) << c.what;
    }
}

}  // namespace
}  // namespace pagora
