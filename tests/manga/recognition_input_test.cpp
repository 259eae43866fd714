/*
 * Checks frame_crop, which turns a frame's values into a padded rectangle cut to the page, and
 * recognizer_input, which turns each frame of a page into three 224 × 224 planes of one batch.
 */
#include "manga/recognition_input.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(FrameCrop, PaddingClippingAndLeastSize) {
    struct Case {
        const char* name;
        std::vector<float> values;
        SourceRect crop;
    };
    // Default padding is max(w, h) × 0.1 + 2, then the rectangle is cut to the 200 × 100 page. The
    // bottom-right case pads to 174…226 × 84…116 and keeps 174…200 × 84…100. A rectangle wholly
    // off the page keeps its place with a least size of 1.
    const Case cases[] = {
        // max(40, 20) × 0.1 + 2 = 6 on each side.
        {"four values", {100, 50, 40, 20}, {94, 44, 52, 32}},
        {"padding 0 is exact", {100, 50, 40, 20, 0}, {100, 50, 40, 20}},
        {"explicit padding", {100, 50, 40, 20, 3}, {97, 47, 46, 26}},
        {"sixth value ignored", {100, 50, 40, 20, 0, 99}, {100, 50, 40, 20}},
        {"clipped at the top left", {2, 1, 40, 20}, {0, 0, 48, 27}},
        {"clipped at the bottom right", {180, 90, 40, 20}, {174, 84, 26, 16}},
        // Two values: (10, 20), size 0, padding 2.
        {"two values", {10, 20}, {8, 18, 4, 4}},
        {"none", {}, {0, 0, 2, 2}},
        {"off the page", {500, 500, 10, 10}, {497, 497, 1, 1}},
    };
    for (const Case& c : cases) {
        const SourceRect crop = frame_crop(RecognitionFrame{c.values}, 200, 100);
        EXPECT_FLOAT_EQ(crop.x, c.crop.x) << c.name;
        EXPECT_FLOAT_EQ(crop.y, c.crop.y) << c.name;
        EXPECT_FLOAT_EQ(crop.w, c.crop.w) << c.name;
        EXPECT_FLOAT_EQ(crop.h, c.crop.h) << c.name;
    }
}

TEST(RecognizerInput, EachFrameFillsThreeEqualPlanesInMinusOneToOne) {
    // Left half black, right half white.
    GrayImage page{std::vector<std::uint8_t>(100 * 100, 0), 100, 100};
    for (std::size_t r = 0; r < 100; ++r) {
        for (std::size_t c = 50; c < 100; ++c) page.pixels[r * 100 + c] = 255;
    }
    const std::vector<RecognitionFrame> frames{{{0, 0, 40, 40, 0}}, {{60, 0, 40, 40, 0}}};
    const auto input = recognizer_input(page, frames);
    constexpr std::size_t plane = 224 * 224;
    ASSERT_EQ(input.size(), 2 * 3 * plane);
    for (std::size_t c = 0; c < 3; ++c) {
        // Index 1000 is row 4, column 104 of a plane. Frame 0 lies wholly on black and maps to −1;
        // frame 1's planes start at 3 × plane, lie on white and map to 1.
        EXPECT_FLOAT_EQ(input[c * plane + 1000], -1.0f) << c;
        EXPECT_FLOAT_EQ(input[3 * plane + c * plane + 1000], 1.0f) << c;
    }
}

}  // namespace
}  // namespace pagora
