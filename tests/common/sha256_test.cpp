/*
 * Tests SHA-256 in two ways. sha256_hex over whole messages is compared with fixed digests, from
 * the empty message up to a million bytes. The incremental Sha256 object, fed the same message in
 * pieces, must give the same digest as sha256_hex.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagora {
namespace {

// Unsigned byte view of the string, valid only while the string lives.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, PublishedTestVectors) {
    struct Case {
        std::string message;
        std::string digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256_hex(bytes_of(c.message)), c.digest) << c.message.size();
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    // Messages around the block and padding boundaries, fed in uneven pieces.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string message;
        // Letters stepping by 7 modulo 26; the multiplication binds before %.
        for (std::size_t i = 0; i < length; ++i) message.push_back(static_cast<char>('a' + i * 7 % 26));
        const std::string whole = sha256_hex(bytes_of(message));
        for (std::size_t piece : {1u, 3u, 63u, 64u, 100u}) {
            Sha256 hash;
            for (std::size_t at = 0; at < length; at += piece) {
                // The last piece is cut to the bytes left: 65 in pieces of 64 is fed as 64 then 1.
                hash.update(bytes_of(message).subspan(at, std::min(piece, length - at)));
            }
            std::string hex;
            // finish gives the raw digest bytes, turned here into lowercase hex, high nibble
            // first, to match sha256_hex.
            for (std::uint8_t byte : hash.finish()) {
                constexpr char digits[] = "0123456789abcdef";
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
            EXPECT_EQ(hex, whole) << length << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace pagora
