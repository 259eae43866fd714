/*
 * Tests the detector's pre- and post-processing. detector_map_size picks the network input size
 * from the page size. detector_input turns a grey page into three normalised planes of that size.
 * probability_map takes the detector's output values and checks that there are enough of them.
 */
#include "manga/detector_input.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(DetectorMapSize, LongSideNearFifteenThirtySixAtMostTwiceAndMultiplesOf32) {
    struct Case {
        std::size_t width, height, map_width, map_height;
    };
    // Scale 1536 over the long side, at most 2. The 100 × 60 page gives 200 × 120, which becomes
    // 192 × 128, as rounding each side to the nearest multiple of 32 would. 3000 × 10 scales the
    // short side to 5.12, which is raised to 32.
    const Case cases[] = {
        {1000, 1500, 1024, 1536},  // s = 1.024
        {100, 60, 192, 128},       // s = 2: at most twofold
        {10, 10, 32, 32},          // a side never falls below 32
        {2000, 3000, 1024, 1536},
        {3000, 10, 1536, 32},
        {1536, 1536, 1536, 1536},
        {16384, 16384, 1536, 1536},
    };
    for (const Case& c : cases) {
        const MapSize map = detector_map_size(c.width, c.height);
        EXPECT_EQ(map.width, c.map_width) << c.width << "x" << c.height;
        EXPECT_EQ(map.height, c.map_height) << c.width << "x" << c.height;
    }
}

TEST(DetectorInput, ThreePlanesNormalisedPerChannel) {
    // A white 32 × 32 page with one black pixel at the top left. The 0 and 255 pixels test both
    // ends of the range.
    GrayImage image{std::vector<std::uint8_t>(32 * 32, 255), 32, 32};
    image.pixels[0] = 0;
    const auto input = detector_input(image, MapSize{32, 32});
    ASSERT_EQ(input.size(), 3u * 32 * 32);
    const float mean[3] = {0.406f, 0.456f, 0.485f};
    const float deviation[3] = {0.225f, 0.224f, 0.229f};
    for (std::size_t c = 0; c < 3; ++c) {
        // Each plane holds 1024 values. Its first entry comes from pixel value 0 (0.0) and its
        // last from 255 (1.0), normalised with that plane's mean and deviation.
        EXPECT_NEAR(input[c * 1024], (0.0f - mean[c]) / deviation[c], 1e-5) << c;
        EXPECT_NEAR(input[c * 1024 + 1023], (1.0f - mean[c]) / deviation[c], 1e-5) << c;
    }
}

TEST(ProbabilityMap, TakesTheFirstValuesAndRefusesAShortOutput) {
    // Five extra values past width × height are ignored, and the map keeps exactly 2048.
    std::vector<float> output(32 * 64 + 5, 0.5f);
    auto map = probability_map(output, MapSize{64, 32});
    ASSERT_TRUE(map.ok());
    EXPECT_EQ(map->size(), 64u * 32);

    // One value short of 64 × 32 fails, and the error names both counts.
    output.resize(32 * 64 - 1);
    auto short_map = probability_map(output, MapSize{64, 32});
    ASSERT_FALSE(short_map.ok());
    EXPECT_EQ(short_map.error(), "detector output holds 2047 values, expected 2048");
}

}  // namespace
}  // namespace pagora
