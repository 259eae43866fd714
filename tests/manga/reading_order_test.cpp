/*
 * Tests the order in which detected blocks are read. Two blocks share a band when their tops are
 * less than twice the larger character size apart; within a band the right block comes first,
 * otherwise the upper one. The sort keeps input order for blocks it cannot tell apart and returns
 * every block even when comparisons are not transitive or involve NaN.
 */
#include "manga/reading_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pagora {
namespace {

DetectedBlock block(float x, float y, float w, float char_size) {
    DetectedBlock b;
    b.x = x;
    b.y = y;
    b.w = w;
    // A fixed height of 50, so only x, y, width and character size vary.
    b.h = 50;
    b.char_size = char_size;
    return b;
}

std::vector<float> lefts(const std::vector<DetectedBlock>& blocks) {
    std::vector<float> out;
    for (const auto& b : blocks) out.push_back(b.x);
    return out;
}

TEST(BlockReadingOrder, BandIsTwiceTheLargerCharacterSize) {
    const DetectedBlock left = block(0, 100, 50, 20);
    const DetectedBlock right_lower_39 = block(300, 139, 50, 20);
    const DetectedBlock right_lower_40 = block(300, 140, 50, 20);
    // Tops 39 apart: one band, right to left.
    EXPECT_TRUE(block_reading_order(right_lower_39, left));
    EXPECT_FALSE(block_reading_order(left, right_lower_39));
    // Tops 40 apart: top to bottom.
    EXPECT_TRUE(block_reading_order(left, right_lower_40));
    EXPECT_FALSE(block_reading_order(right_lower_40, left));
    // The larger character size of the two sets the band.
    EXPECT_TRUE(block_reading_order(block(300, 140, 50, 21), left));
}

TEST(SortReadingOrder, BandsTopToBottomRightToLeftWithin) {
    std::vector<DetectedBlock> blocks{block(0, 0, 50, 20), block(100, 400, 50, 20), block(200, 10, 50, 20),
                                      block(400, 395, 50, 20)};
    sort_reading_order(blocks);
    // Tops 0 and 10 form one band and 395 and 400 another; each band is read right to left.
    EXPECT_EQ(lefts(blocks), (std::vector<float>{200, 0, 400, 100}));
}

TEST(SortReadingOrder, StableForBlocksTheComparisonCannotTellApart) {
    std::vector<DetectedBlock> blocks;
    // Every block's right edge x+w is 100 and the tops are equal, so the input order must be kept.
    for (int i = 0; i < 9; ++i) blocks.push_back(block(static_cast<float>(i), 0, 100 - static_cast<float>(i), 20));
    sort_reading_order(blocks);
    EXPECT_EQ(lefts(blocks), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SortReadingOrder, EndsWithEveryBlockOnInconsistentComparisons) {
    // A staircase whose neighbours share bands but whose ends do not: the
    // comparison is not transitive (c before b, b before a, a before c).
    std::vector<DetectedBlock> blocks;
    for (int i = 0; i < 200; ++i) {
        // Tops and lefts spread by modular steps, with character sizes 5…44, so neighbouring bands
        // overlap unevenly.
        const float y = static_cast<float>((i * 37) % 101) * 30.0f;
        const float x = static_cast<float>((i * 53) % 97) * 10.0f;
        blocks.push_back(block(x, y, 10, static_cast<float>(5 + i % 40)));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    blocks.push_back(block(nan, nan, nan, nan));
    blocks.push_back(block(5, nan, 10, 20));
    blocks.push_back(block(7, std::numeric_limits<float>::infinity(), 10, nan));

    std::vector<float> before = lefts(blocks);
    sort_reading_order(blocks);
    std::vector<float> after = lefts(blocks);
    ASSERT_EQ(after.size(), before.size());
    // Puts NaN after every number so the two lists line up; NaN entries are then matched with
    // isnan, since NaN never equals NaN.
    auto order = [](float a, float b) { return std::isnan(a) ? false : std::isnan(b) ? true : a < b; };
    std::sort(before.begin(), before.end(), order);
    std::sort(after.begin(), after.end(), order);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (std::isnan(before[i])) EXPECT_TRUE(std::isnan(after[i]));
        else EXPECT_EQ(after[i], before[i]);
    }
}

TEST(SortReadingOrder, CycleOfThreeKeepsAllThree) {
    // c before b and b before a (shared bands), yet a before c (bands apart).
    std::vector<DetectedBlock> blocks{block(0, 0, 10, 10), block(40, 15, 10, 10), block(100, 30, 10, 10)};
    ASSERT_TRUE(block_reading_order(blocks[1], blocks[0]));
    ASSERT_TRUE(block_reading_order(blocks[2], blocks[1]));
    ASSERT_TRUE(block_reading_order(blocks[0], blocks[2]));
    sort_reading_order(blocks);
    std::vector<float> xs = lefts(blocks);
    std::sort(xs.begin(), xs.end());
    // The order of the three is not checked, only that all three are still there.
    EXPECT_EQ(xs, (std::vector<float>{0, 40, 100}));
}

}  // namespace
}  // namespace pagora
