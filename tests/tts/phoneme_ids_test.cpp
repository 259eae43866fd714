/*
 * Checks the pure helpers behind speech synthesis. The first maps decoded phoneme code points to
 * model ids, adding start, pad and end symbols. The second limits the phoneme length, and the
 * third turns a speed into the three inference scales. Text is decoded from UTF-8 before it is
 * mapped.
 */
#include "tts/phoneme_ids.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace pagora {
namespace {

using Ids = std::vector<std::int64_t>;

// The cases show the rules. "^" opens the sequence, "_" follows the start and each mapped symbol,
// and "$" closes it. Unmapped symbols such as "?" and "x" are skipped. "ə" emits both its ids
// before its pad. A map without "_" adds no pads. A symbol with an empty id list still gets its
// pad. A map without "^" and "$" yields only the known symbols' ids.
TEST(PhonemeIds, PadsEveryKnownSymbolBetweenStartAndEnd) {
    const PhonemeIdMap full{{U'^', {1}}, {U'_', {0}}, {U'$', {2}}, {U'a', {14}}, {U'b', {15}}, {U'ə', {59, 60}}};
    const PhonemeIdMap no_pad{{U'^', {1}}, {U'$', {2}}, {U'a', {14}}, {U'b', {15}}};
    const PhonemeIdMap empty_a{{U'^', {1}}, {U'_', {0}}, {U'$', {2}}, {U'a', {}}};
    const PhonemeIdMap bare{{U'a', {14}}};
    struct Case {
        const PhonemeIdMap* map;
        const char* text;
        Ids ids;
    };
    for (const Case& c : {
             Case{&full, "ab", {1, 0, 14, 0, 15, 0, 2}},
             Case{&full, "a?b", {1, 0, 14, 0, 15, 0, 2}},
             Case{&full, "", {1, 0, 2}},
             Case{&full, "əa", {1, 0, 59, 60, 0, 14, 0, 2}},
             Case{&no_pad, "ab", {1, 14, 15, 2}},
             Case{&empty_a, "a", {1, 0, 0, 2}},
             Case{&bare, "xa", {14}},
             Case{&bare, "x", {}},
         }) {
        EXPECT_EQ(phoneme_ids(*c.map, decode_utf8(c.text)), c.ids) << c.text;
    }
}

TEST(PhonemeLength, HasAnUpperBoundInCharacters) {
    // The limit counts code points, not bytes: 4096 copies of "ə", each two bytes in UTF-8, still
    // pass.
    EXPECT_TRUE(check_phoneme_length(std::u32string(max_phoneme_characters, U'ə')).ok());
    Status status = check_phoneme_length(std::u32string(max_phoneme_characters + 1, U'a'));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "phonemes too long: at most 4096 characters");
}

// The cases fit length scale = base / speed with the speed held to 0.5 to 2. Speed 4 gives 1 / 2 =
// 0.5, speed 0.25 gives 1 / 0.5 = 2.0, and zero or negative speeds also give 2.0. The noise scales
// pass through unchanged.
TEST(SynthesisScales, ClampTheSpeedIntoTheLengthScale) {
    struct Case {
        float speed;
        float length;
    };
    for (const Case& c : {Case{1, 1.0f}, Case{2, 0.5f}, Case{4, 0.5f}, Case{0.25f, 2.0f}, Case{0.5f, 2.0f},
                          Case{1.25f, 0.8f}, Case{0, 2.0f}, Case{-3, 2.0f}}) {
        const auto scales = synthesis_scales(0.667f, 1.0f, 0.8f, c.speed);
        EXPECT_FLOAT_EQ(scales[0], 0.667f) << c.speed;
        EXPECT_FLOAT_EQ(scales[1], c.length) << c.speed;
        EXPECT_FLOAT_EQ(scales[2], 0.8f) << c.speed;
    }
    // The base length scale is the one passed in: 1.5 / 2 = 0.75.
    EXPECT_FLOAT_EQ(synthesis_scales(0.5f, 1.5f, 0.25f, 2)[1], 0.75f);
}

}  // namespace
}  // namespace pagora
