/*
 * Tests the Z85 encoder, the request key made with it, and key comparison.
 */
#include "app/request_key.h"

#include <gtest/gtest.h>

#include <set>

namespace pagora {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello), "HelloWorld");
}

// Each 4-byte group becomes 5 characters, shown here for the lowest and highest group values.
// Empty input gives empty text.
TEST(Z85, EncodesGroupEdges) {
    const std::uint8_t zeros[] = {0, 0, 0, 0};
    const std::uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z85_encode(zeros), "00000");
    EXPECT_EQ(z85_encode(ones), "%nSc0");
    EXPECT_EQ(z85_encode({}), "");
}

// Twenty characters are four 5-character groups, which is 16 encoded bytes. Eight keys in a row
// must all differ and use only the Z85 alphabet.
TEST(RequestKey, IsTwentyZ85CharactersAndFreshEachTime) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        auto key = new_request_key();
        ASSERT_TRUE(key.ok());
        ASSERT_EQ(key->size(), 20u);
        EXPECT_EQ(key->find_first_not_of(alphabet), std::string::npos) << *key;
        seen.insert(*key);
    }
    EXPECT_EQ(seen.size(), 8u);
}

// Equal text matches. A change in case, a missing last character or empty text does not.
TEST(RequestKey, MatchesOnlyTheSameText) {
    EXPECT_TRUE(keys_match("HelloWorld", "HelloWorld"));
    EXPECT_FALSE(keys_match("HelloWorld", "HelloWorlD"));
    EXPECT_FALSE(keys_match("HelloWorld", "HelloWorl"));
    EXPECT_FALSE(keys_match("HelloWorld", ""));
}

}  // namespace
}  // namespace pagora
