#include "manga/box_grouping.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

Box at(float x, float y, float w, float h) { return Box{x, y, x + w, y + h}; }

TEST(BoxesJoin, Thresholds) {
    struct Case {
        const char* name;
        Box a, b;
        bool joined;
    };
    const Case cases[] = {
        // A small box beside a larger one: within 0.4 of the larger short side.
        {"small box, gap 12", at(0, 0, 30, 40), at(42, 10, 20, 20), true},
        {"small box, gap 13", at(0, 0, 30, 40), at(43, 10, 20, 20), false},
        {"small box, gaps 12 and 12", at(0, 0, 30, 40), at(42, 52, 20, 20), true},
        {"small box, vertical gap 13", at(0, 0, 30, 40), at(5, 53, 20, 20), false},
        // Lines of similar thickness stacked with a gap of 0.8 of the thinner.
        {"thickness 10 and 18, gap 8", at(0, 0, 100, 10), at(0, 18, 100, 18), true},
        {"thickness 10 and 18, gap 9", at(0, 0, 100, 10), at(0, 19, 100, 18), false},
        {"thickness 10 and 19, touching", at(0, 0, 100, 10), at(0, 10, 100, 19), false},
        {"thickness 10 and 19, overlapping", at(0, 0, 100, 10), at(0, 5, 100, 19), false},
        // Along the line: 0.8 of the thinner, with at most 0.3 off on the other axis.
        {"end to end, gap 8", at(0, 0, 100, 10), at(108, 3, 100, 10), true},
        {"end to end, offset 4", at(0, 0, 100, 10), at(108, 14, 100, 10), false},
        {"end to end, gap 3 apart 3", at(0, 0, 100, 10), at(103, 13, 100, 10), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxes_join(c.a, c.b), c.joined) << c.name;
        EXPECT_EQ(boxes_join(c.b, c.a), c.joined) << c.name << " (swapped)";
    }
}

TEST(FindRoot, HalvesThePath) {
    std::vector<std::size_t> parents{1, 2, 3, 3};
    EXPECT_EQ(find_root(parents, 0), 3u);
    EXPECT_EQ(parents, (std::vector<std::size_t>{2, 2, 3, 3}));
    EXPECT_EQ(find_root(parents, 3), 3u);
}

TEST(GroupBoxes, GroupsInOrderOfTheirFirstBox) {
    const std::vector<Box> boxes{
        at(0, 0, 20, 20),      // 0: joins 3
        at(500, 500, 20, 20),  // 1: alone
        at(200, 0, 20, 20),    // 2: joins 4
        at(22, 0, 20, 20),     // 3
        at(222, 0, 20, 20),    // 4
        at(44, 0, 20, 20),     // 5: joins 3, so 0's group
    };
    EXPECT_EQ(group_boxes(boxes), (std::vector<std::vector<std::size_t>>{{0, 3, 5}, {1}, {2, 4}}));
    EXPECT_TRUE(group_boxes({}).empty());
}

}  // namespace
}  // namespace pagora
