#include "manga/block_building.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

Box at(float x, float y, float w, float h) { return Box{x, y, x + w, y + h}; }

TEST(BlockFromGroup, TooSmallGroupsGiveNoBlock) {
    // Greatest short side 5.9: below the least character size.
    EXPECT_FALSE(block_from_group({at(0, 0, 5.9f, 40), at(0, 40, 5.9f, 40)}).has_value());
    // 10 × 10 alone: its area 100 is less than 1.2 × 10 × 10.
    EXPECT_FALSE(block_from_group({at(0, 0, 10, 10)}).has_value());
    // 6 wide and tall enough.
    EXPECT_TRUE(block_from_group({at(0, 0, 6, 40)}).has_value());
    EXPECT_FALSE(block_from_group({}).has_value());
}

TEST(BlockFromGroup, RectangleAndCharacterSize) {
    const auto block = block_from_group({at(10, 20, 100, 12), at(15, 40, 80, 16)});
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->x, 10.0f);
    EXPECT_EQ(block->y, 20.0f);
    EXPECT_EQ(block->w, 100.0f);
    EXPECT_EQ(block->h, 36.0f);
    EXPECT_EQ(block->char_size, 16.0f);
    EXPECT_FALSE(block->vertical);
    EXPECT_TRUE(block->pieces.empty());
}

TEST(BlockFromGroup, OrientationVote) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        bool vertical;
    };
    const Case cases[] = {
        {"two columns", {at(0, 0, 20, 100), at(30, 0, 20, 100)}, true},
        {"two rows", {at(0, 0, 100, 20), at(0, 30, 100, 20)}, false},
        // One tall and one wide box: the bounding box decides.
        {"tie, taller than wide", {at(0, 0, 20, 100), at(0, 100, 40, 20)}, true},
        {"tie, wider than tall", {at(0, 0, 100, 20), at(100, 0, 20, 40)}, false},
        {"tie, square", {at(0, 0, 20, 80), at(20, 60, 60, 20)}, false},
        // Boxes thinner than 0.6 of the character size have no vote.
        {"thin boxes pass", {at(0, 0, 100, 20), at(0, 30, 11, 60), at(20, 30, 11, 60)}, false},
        // Nearly square boxes count as neither.
        {"neither", {at(0, 0, 20, 25), at(0, 30, 20, 25)}, true},
    };
    for (const Case& c : cases) {
        const auto block = block_from_group(c.boxes);
        ASSERT_TRUE(block.has_value()) << c.name;
        EXPECT_EQ(block->vertical, c.vertical) << c.name;
    }
}

TEST(BlockFromGroup, LineOrder) {
    // Horizontal: by top edge, equal tops keeping box order.
    const auto rows = block_from_group({at(0, 40, 100, 15), at(0, 0, 100, 15), at(50, 40, 100, 15)});
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->lines, (std::vector<LineRect>{{0, 0, 100, 15}, {0, 40, 100, 15}, {50, 40, 100, 15}}));
    // Vertical: right to left by right edge, equal edges keeping box order.
    const auto columns = block_from_group({at(0, 0, 15, 100), at(40, 0, 15, 100), at(40, 100, 15, 90)});
    ASSERT_TRUE(columns.has_value());
    ASSERT_TRUE(columns->vertical);
    EXPECT_EQ(columns->lines, (std::vector<LineRect>{{40, 0, 15, 100}, {40, 100, 15, 90}, {0, 0, 15, 100}}));
}

}  // namespace
}  // namespace pagora
