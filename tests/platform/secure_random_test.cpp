#include "platform/secure_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace pagora {
namespace {

TEST(SecureRandom, FillsEveryByteOfAnySize) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        // A buffer that starts as zeros and must not end as them, at its
        // front or at its back (a short fill would leave the back untouched).
        std::vector<std::uint8_t> bytes(size, 0);
        ASSERT_TRUE(fill_secure_random(bytes).ok());
        if (size >= 16) {
            const auto front = std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16);
            const auto back = std::vector<std::uint8_t>(bytes.end() - 16, bytes.end());
            EXPECT_TRUE(std::any_of(front.begin(), front.end(), [](auto b) { return b != 0; }));
            EXPECT_TRUE(std::any_of(back.begin(), back.end(), [](auto b) { return b != 0; }));
        }
    }
}

TEST(SecureRandom, DrawsFreshBytesEachTime) {
    std::set<std::vector<std::uint8_t>> seen;
    for (int i = 0; i < 8; ++i) {
        std::vector<std::uint8_t> bytes(16);
        ASSERT_TRUE(fill_secure_random(bytes).ok());
        seen.insert(bytes);
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace pagora
