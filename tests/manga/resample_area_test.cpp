/*
 * Pins down resample_area, which reads a source rectangle of a grey page at a given output size
 * and returns values divided by 255. It averages at most four sample points per side when
 * shrinking and interpolates between pixel centres when enlarging; coordinates outside the page
 * read the nearest edge.
 */
#include "manga/resample_area.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

GrayImage image_of(std::size_t width, std::size_t height, std::vector<std::uint8_t> pixels) {
    return GrayImage{std::move(pixels), width, height};
}

TEST(ResampleArea, SameSizeGivesThePixelsOverTwoHundredFiftyFive) {
    // Multiples of 51 give exact fifths after the division by 255.
    const GrayImage image = image_of(3, 2, {0, 51, 102, 153, 204, 255});
    const auto out = resample_area(image, {0, 0, 3, 2}, 3, 2);
    const std::vector<float> expected{0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST(ResampleArea, ShrinkingAveragesTheArea) {
    // 4 × 4 checkerboard halved: N = 2 samples per side land on pixel centres,
    // each output pixel averages two black and two white pixels.
    std::vector<std::uint8_t> pixels(16);
    // A pixel is white when its row plus column is odd.
    for (std::size_t i = 0; i < 16; ++i) pixels[i] = ((i % 4) + (i / 4)) % 2 ? 255 : 0;
    const auto out = resample_area(image_of(4, 4, pixels), {0, 0, 4, 4}, 2, 2);
    ASSERT_EQ(out.size(), 4u);
    for (float v : out) EXPECT_NEAR(v, 0.5f, 1e-6);
}

TEST(ResampleArea, EnlargingInterpolatesAndClampsAtTheEdges) {
    // Scaling 2 to 4 maps output pixel i to source coordinate (i + 0.5) / 2 − 0.5. The point 0.25
    // thus lies a quarter of the way from 0 to 255.
    const GrayImage image = image_of(2, 1, {0, 255});
    const auto out = resample_area(image, {0, 0, 2, 1}, 4, 1);
    // Sample points −0.25, 0.25, 0.75, 1.25 clamp to 0 … 1.
    const std::vector<float> expected{0.0f, 0.25f, 0.75f, 1.0f};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST(ResampleArea, SourceRectangleOutsideThePageReadsTheNearestEdge) {
    const GrayImage image = image_of(2, 2, {10, 20, 30, 40});
    // A rectangle near 1e30 reads only the last pixel, 40, and one at −50 only the first, 10.
    // Neither reads outside the page.
    const auto far = resample_area(image, {1e30f, 1e30f, 1, 1}, 2, 2);
    ASSERT_EQ(far.size(), 4u);
    for (float v : far) EXPECT_NEAR(v, 40.0f / 255.0f, 1e-6);
    const auto before = resample_area(image, {-50, -50, 1, 1}, 1, 1);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_NEAR(before[0], 10.0f / 255.0f, 1e-6);
}

TEST(ResampleArea, AtMostFourSamplesPerSide) {
    // A 100-pixel row shrunk to 1: 4 samples at 12.5, 37.5, 62.5, 87.5.
    std::vector<std::uint8_t> pixels(100);
    for (std::size_t i = 0; i < 100; ++i) pixels[i] = static_cast<std::uint8_t>(i);
    const auto out = resample_area(image_of(100, 1, pixels), {0, 0, 100, 1}, 1, 1);
    ASSERT_EQ(out.size(), 1u);
    // In pixel coordinates 12.5 is the centre of pixel 12, so each sample reads its pixel exactly
    // and the mean is taken of 12, 37, 62 and 87.
    const float expected = ((12.0f + 37.0f + 62.0f + 87.0f) / 4.0f) / 255.0f;
    EXPECT_NEAR(out[0], expected, 1e-5);
}

}  // namespace
}  // namespace pagora
