/*
 * Tests the first stages of text detection on a probability map. find_components labels
 * 8-connected regions of values above a threshold. They come in row-major order of each region's
 * first pixel, each with its row and column bounds, pixel count and probability sum.
 * keeps_component drops regions that are too thin or too faint on average. dilated_box grows a
 * kept region's box, scales it from map to image coordinates and clips it to the image.
 */
#include "manga/connected_components.h"

#include <gtest/gtest.h>

#include "manga/box_grouping.h"

namespace pagora {
namespace {

// A map from rows of characters: '#' is 0.9, '+' is 0.59, '-' is 0.3
// (not above the threshold), '.' is 0.
struct Map {
    // Values are stored row-major, width per row.
    std::vector<float> values;
    std::size_t width = 0, height = 0;
};
// Width comes from the first row, so at least one row is needed, and each row must have that
// length.
Map map_of(const std::vector<std::string>& rows) {
    Map map;
    map.height = rows.size();
    map.width = rows.front().size();
    for (const auto& row : rows) {
        for (char c : row) map.values.push_back(c == '#' ? 0.9f : c == '+' ? 0.59f : c == '-' ? 0.3f : 0.0f);
    }
    return map;
}

TEST(FindComponents, EightConnectedRegionsInRowMajorOrder) {
    const Map map = map_of({
        "....##",
        "#..#..",
        ".#....",
        "..-..#",
    });
    // The scan meets (0,4) first, then (1,0), then (3,5), which fixes the order of the three
    // regions.
    const auto components = find_components(map.values, map.width, map.height);
    ASSERT_EQ(components.size(), 3u);
    // The diagonal run at the top right is one region.
    EXPECT_EQ(components[0].least_column, 3u);
    EXPECT_EQ(components[0].greatest_column, 5u);
    // (0,4), (0,5) and (1,3) touch only through corners, yet form one region under 8-connectivity.
    EXPECT_EQ(components[0].pixel_count, 3u);
    EXPECT_EQ(components[1].least_row, 1u);
    EXPECT_EQ(components[1].greatest_row, 2u);
    EXPECT_EQ(components[1].pixel_count, 2u);
    // 0.3 itself is not text.
    EXPECT_EQ(components[2].least_column, 5u);
    EXPECT_EQ(components[2].least_row, 3u);
    // The lone pixel's sum is its own value, 0.9. The '-' at column 2 of that row adds nothing.
    EXPECT_NEAR(components[2].probability_sum, 0.9f, 1e-6);
}

TEST(KeepsComponent, ThicknessAndMeanProbability) {
    struct Case {
        std::vector<std::string> rows;
        bool kept;
    };
    // The last case's mean is (8×0.9 + 0.59)/9 ≈ 0.866. The all-'+' map stays at 0.59.
    const Case cases[] = {
        {{"###", "###", "###"}, true},
        {{"##########################", "##########################"}, false},  // 2 thick
        {{"+++", "+++", "+++"}, false},                                            // mean 0.59
        {{"###", "#+#", "###"}, true},                                             // mean above 0.6
    };
    for (const Case& c : cases) {
        const Map map = map_of(c.rows);
        const auto components = find_components(map.values, map.width, map.height);
        ASSERT_EQ(components.size(), 1u);
        EXPECT_EQ(keeps_component(components[0]), c.kept) << c.rows[0];
    }
}

TEST(DilatedBox, EnlargedByAreaOverPerimeterScaledAndClipped) {
    // A 10 × 4 component at column 20, row 8 of a 64 × 32 map on a 128 × 96
    // image: d = 40 × 1.6 / 28, sx = 2, sy = 3.
    Component component{20, 29, 8, 11, 40, 36.0f};
    // The component is 10 × 4 (columns 20 to 29, rows 8 to 11), area 40, perimeter 28. So d =
    // 40×1.6/28 ≈ 2.286, and the scales are 128/64 = 2 and 96/32 = 3.
    const Box box = dilated_box(component, 64, 32, 128, 96);
    const float d = 10.0f * 4.0f * 1.6f / 28.0f;
    EXPECT_NEAR(box.x0, (20 - d) * 2, 1e-4);
    EXPECT_NEAR(box.y0, (8 - d) * 3, 1e-4);
    // The far edges use column 30 and row 12, one past the last pixel, so the box covers whole
    // pixels.
    EXPECT_NEAR(box.x1, (30 + d) * 2, 1e-4);
    EXPECT_NEAR(box.y1, (12 + d) * 3, 1e-4);

    // The region spans the whole 64 × 32 map. Growing it pushes every edge outside, and each is
    // clipped back to the 128 × 96 image.
    Component corner{0, 63, 0, 31, 2048, 2000.0f};
    const Box clipped = dilated_box(corner, 64, 32, 128, 96);
    EXPECT_EQ(clipped.x0, 0.0f);
    EXPECT_EQ(clipped.y0, 0.0f);
    EXPECT_EQ(clipped.x1, 128.0f);
    EXPECT_EQ(clipped.y1, 96.0f);
}

}  // namespace
}  // namespace pagora
