/*
 * Tests how long horizontal lines are cut into pieces. A block needs pieces only when it has
 * enough lines or a long enough line, and never when it is vertical. Each piece is the line padded
 * on every side, and its fifth value is 0. Cuts aim at about every 8 line heights and land on the
 * palest column near each target. The cases pin the tie rules, the progress on sub-pixel lines and
 * the bounds of the page.
 */
#include "manga/line_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pagora {
namespace {

// An all-white page (255 everywhere), so a column is only darker where ink_line writes 0.
GrayImage white_page(std::size_t width, std::size_t height) {
    return GrayImage{std::vector<std::uint8_t>(width * height, 255), width, height};
}

// Inks the top `rows` rows of every column of a line, except the pale columns.
void ink_line(GrayImage& page, std::size_t x, std::size_t y, std::size_t w, std::size_t rows,
              const std::vector<std::size_t>& pale) {
    for (std::size_t c = x; c < x + w; ++c) {
        if (std::find(pale.begin(), pale.end(), c) != pale.end()) continue;
        for (std::size_t r = y; r < y + rows; ++r) page.pixels[r * page.width + c] = 0;
    }
}

// DetectedBlock is left at its defaults except for the lines, so the block counts as horizontal
// unless a test sets vertical.
DetectedBlock horizontal_block(std::vector<LineRect> lines) {
    DetectedBlock block;
    block.lines = std::move(lines);
    return block;
}

TEST(BlockNeedsPieces, ManyLinesOrALongLine) {
    const LineRect long12{0, 0, 240, 20};
    // With 20-high lines of 240 pixels (12 line heights), five lines do not need pieces and six
    // do.
    EXPECT_FALSE(block_needs_pieces(horizontal_block(std::vector<LineRect>(5, long12))));
    EXPECT_TRUE(block_needs_pieces(horizontal_block(std::vector<LineRect>(6, long12))));
    // A single line needs pieces only when longer than 14 line heights: 280/20 is 14 and stays
    // whole, 281 gets pieces.
    EXPECT_FALSE(block_needs_pieces(horizontal_block({{0, 0, 280, 20}})));  // 14 line heights
    EXPECT_TRUE(block_needs_pieces(horizontal_block({{0, 0, 281, 20}})));
    DetectedBlock vertical = horizontal_block({{0, 0, 2000, 20}});
    vertical.vertical = true;
    // A vertical block never needs pieces, even with one line of 100 line heights.
    EXPECT_FALSE(block_needs_pieces(vertical));
}

TEST(AddLinePieces, SixLinesOfTwelveHeightsGetTwoPiecesEach) {
    const GrayImage page = white_page(400, 400);
    std::vector<LineRect> lines;
    for (int i = 0; i < 6; ++i) lines.push_back({20, 20 + 40.0f * i, 240, 20});
    lines.push_back({20, 300, 60, 20});  // 3 line heights: one piece
    // Only the first block needs pieces; the second has five lines and must be left with no pieces
    // at all.
    std::vector<DetectedBlock> blocks{horizontal_block(lines), horizontal_block(std::vector<LineRect>(5, lines[0]))};
    add_line_pieces(page, blocks);
    // Once a block needs pieces, every line gets its own list, the short seventh line included.
    ASSERT_EQ(blocks[0].pieces.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(blocks[0].pieces[i].size(), 2u) << i;
    // Padding is 6 on each side for this 20-high line: x 20−6=14, y 300−6=294, w 60+12=72, h
    // 20+12=32.
    EXPECT_EQ(blocks[0].pieces[6], (std::vector<LinePiece>{{14, 294, 72, 32, 0}}));
    EXPECT_TRUE(blocks[1].pieces.empty());
}

TEST(LinePieces, TenLineHeightsIsOnePiece) {
    const GrayImage page = white_page(600, 200);
    // 200/20 is 10 line heights, under the first cut at 8 heights plus its window, so it stays
    // whole with the same 6-pixel padding.
    EXPECT_EQ(line_pieces(page, {50, 100, 200, 20}), (std::vector<LinePiece>{{44, 94, 212, 32, 0}}));
}

TEST(LinePieces, TwentyFiveLineHeightsCutAtThePalestColumnsNearEightAndSixteen) {
    // Targets: 50 + 160 = 210 (window 198…222), then the first cut + 160.
    GrayImage page = white_page(600, 200);
    ink_line(page, 50, 100, 500, 5, {217, 370, 380});
    // Only the top 5 rows are inked, so a pale column is fully white over the line's rows while
    // the others are partly black.
    const auto pieces = line_pieces(page, {50, 100, 500, 20});
    // Second target 377: 370 and 380 are both pale, 380 is nearer.
    EXPECT_EQ(pieces, (std::vector<LinePiece>{{44, 94, 173, 32, 0}, {217, 94, 163, 32, 0}, {380, 94, 176, 32, 0}}));
}

// Columns 205 and 215 are both 5 from the target 210, so the left one must win.
TEST(LinePieces, TiesGoToTheNearerThenTheLeftColumn) {
    GrayImage page = white_page(600, 200);
    ink_line(page, 50, 100, 500, 5, {205, 215});  // 5 either side of 210
    const auto pieces = line_pieces(page, {50, 100, 500, 20});
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1][0], 205.0f);
    // Without a pale column the whole window ties: the target itself.
    GrayImage even = white_page(600, 200);
    ink_line(even, 50, 100, 500, 5, {});
    // With every column in the window inked alike, the nearest column wins, which is the target
    // 210 itself.
    EXPECT_EQ(line_pieces(even, {50, 100, 500, 20})[1][0], 210.0f);
}

TEST(LinePieces, LinesThinnerThanAPixelStepStillAdvance) {
    const GrayImage page = white_page(60, 20);
    // A 0.05-high line makes 8 line heights just 0.4 pixels, so every cut must still move at least
    // one column right.
    const auto pieces = line_pieces(page, {10, 5.5f, 30, 0.05f});
    // One cut per column 11…40 between the margins.
    ASSERT_EQ(pieces.size(), 31u);
    // Cuts must rise strictly, or pieces would have zero width or overlap.
    for (std::size_t k = 1; k < pieces.size(); ++k) EXPECT_GT(pieces[k][0], pieces[k - 1][0]) << k;
    EXPECT_EQ(pieces[1][0], 11.0f);
    EXPECT_EQ(pieces.back()[0], 40.0f);
}

TEST(LinePieces, StayOnThePageAtLeastOnePixelWideWithoutPadding) {
    const GrayImage page = white_page(300, 50);
    // Lines flush with the edges, hanging off the left and bottom, off the right, and narrower
    // than a pixel at the right edge.
    const LineRect lines[] = {{0, 0, 300, 10}, {-4, 45, 310, 10}, {290, 10, 300, 10}, {299.5f, 0, 0.2f, 10}};
    for (const LineRect& line : lines) {
        for (const LinePiece& piece : line_pieces(page, line)) {
            EXPECT_GE(piece[0], 0.0f);
            EXPECT_GE(piece[1], 0.0f);
            EXPECT_GE(piece[2], 1.0f);
            // The right edge may reach one pixel past the page width; the bottom edge may not pass
            // the page height.
            EXPECT_LE(piece[0] + piece[2], 300.0f + 1.0f);
            EXPECT_LE(piece[1] + piece[3], 50.0f);
            EXPECT_EQ(piece[4], 0.0f);
        }
    }
}

}  // namespace
}  // namespace pagora
