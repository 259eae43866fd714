/*
 * Cuts long horizontal text lines into pieces the recogniser can read. block_needs_pieces selects
 * blocks. For each long line, line_pieces takes the most common 16-level grey bin as the
 * background and counts, per column, the pixels far from it. It then walks right, placing each cut
 * at the palest column near a target one step ahead. add_line_pieces stores one list of pieces per
 * line in each selected block.
 */
#include "manga/line_pieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace pagora {

namespace {

// A float column or row turned into a whole number; negative values and NaN
// give 0, values past `limit` give `limit`.
std::int64_t to_index(float value, std::int64_t limit) {
    // The negated comparison sends NaN to 0 as well.
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(limit)) return limit;
    return static_cast<std::int64_t>(value);
}

LinePiece piece_between(float left, float right, float top, float height, float page_width) {
    const float x = std::max(left, 0.0f);
    // The left edge is clipped to 0 and the right edge to the page width, and the width stays at
    // least 1.
    return LinePiece{x, top, std::max(std::min(right, page_width) - x, 1.0f), height, 0.0f};
}

}  // namespace

bool block_needs_pieces(const DetectedBlock& block) {
    if (block.vertical) return false;
    if (block.lines.size() > 5) return true;
    // 8 × 1.75 = 14 line heights. Example: h = 20 and w = 300 > 280 means the block is cut.
    return std::any_of(block.lines.begin(), block.lines.end(),
                       [](const LineRect& line) { return line[2] > (line[3] * 8.0f) * 1.75f; });
}

std::vector<LinePiece> line_pieces(const GrayImage& image, const LineRect& line) {
    const auto [x, y, w, h] = line;
    const auto page_w = static_cast<std::int64_t>(image.width);
    const auto page_h = static_cast<std::int64_t>(image.height);
    const float page_width = static_cast<float>(image.width);
    const float page_height = static_cast<float>(image.height);

    // Example: h = 20 gives a margin of 6.
    const float margin = 0.2f * h + 2.0f;
    // Pixel columns [cx0, cx1) and rows [ry0, ry1) cover the line, clipped to the page.
    const std::int64_t cx0 = to_index(std::floor(std::max(x, 0.0f)), page_w);
    const std::int64_t cx1 = std::min(page_w, to_index(std::ceil(x + w), page_w));
    const std::int64_t ry0 = to_index(std::floor(std::max(y, 0.0f)), page_h);
    const std::int64_t ry1 = std::min(page_h, to_index(std::ceil(y + h), page_h));
    const float top = std::max(y - margin, 0.0f);
    const float height = std::min(y + h + margin, page_height) - top;

    // A single piece is returned for lines at most 8 × 1.25 = 10 heights long. The same happens
    // when the line covers under three page columns or no page rows, since there is then nothing
    // to scan.
    if (w <= (h * 8.0f) * 1.25f || cx1 <= cx0 + 2 || ry1 <= ry0) {
        return {piece_between(x - margin, x + w + margin, top, height, page_width)};
    }

    std::array<std::size_t, 16> histogram{};
    for (std::int64_t row = ry0; row < ry1; ++row) {
        for (std::int64_t column = cx0; column < cx1; ++column) {
            // Each bin spans 16 grey levels.
            ++histogram[image.at(static_cast<std::size_t>(column), static_cast<std::size_t>(row)) / 16];
        }
    }
    std::size_t background_bin = 0;
    for (std::size_t bin = 1; bin < histogram.size(); ++bin) {
        // Using >= makes ties go to the later, paler bin.
        if (histogram[bin] >= histogram[background_bin]) background_bin = bin;
    }
    // The bin's middle level: for example, bin 15 gives 248.
    const int background = static_cast<int>(16 * background_bin + 8);

    std::vector<std::int64_t> ink(static_cast<std::size_t>(cx1 - cx0), 0);
    for (std::int64_t column = cx0; column < cx1; ++column) {
        std::int64_t count = 0;
        for (std::int64_t row = ry0; row < ry1; ++row) {
            const int value = image.at(static_cast<std::size_t>(column), static_cast<std::size_t>(row));
            // A pixel more than 64 levels from the background counts as ink.
            if (std::abs(value - background) > 64) ++count;
        }
        ink[static_cast<std::size_t>(column - cx0)] = count;
    }

    // A line thinner than 1/8 pixel would have a step of 0 and never advance:
    // the step is at least one column.
    const std::int64_t step = std::max<std::int64_t>(1, to_index(std::floor(h * 8.0f), page_w));
    const std::int64_t window = to_index(std::floor(h * 0.6f), page_w);

    std::vector<float> cuts{x - margin};
    std::int64_t last = cx0;
    // Cutting stops once the rest is at most 10 line heights. Example: h = 20 over columns 0 to
    // 500 gives targets 160 and then about 320. After that, 180 ≤ 200 remains, so the last piece
    // covers the tail.
    while (static_cast<float>(cx1 - last) > 10.0f * h) {
        const std::int64_t target = last + step;
        // Keeping lo above `last` makes every cut lie strictly right of the one before.
        const std::int64_t lo = std::max(std::max<std::int64_t>(target - window, 0), last + 1);
        const std::int64_t hi = std::min(target + window, cx1 - 1);
        // When the window is empty, the target itself is used without a search.
        std::int64_t cut = target;
        if (lo <= hi) {
            cut = lo;
            for (std::int64_t column = lo + 1; column <= hi; ++column) {
                const std::int64_t here = ink[static_cast<std::size_t>(column - cx0)];
                const std::int64_t best = ink[static_cast<std::size_t>(cut - cx0)];
                // Fewest ink pixels wins. On a tie the column nearer the target wins, and on a
                // further tie the leftmost.
                if (here < best || (here == best && std::llabs(column - target) < std::llabs(cut - target))) {
                    cut = column;
                }
            }
        }
        cuts.push_back(static_cast<float>(cut));
        last = cut;
    }
    cuts.push_back(x + w + margin);

    std::vector<LinePiece> pieces;
    // `cuts` always holds at least its two ends, so this is at least 1.
    pieces.reserve(cuts.size() - 1);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        pieces.push_back(piece_between(cuts[k], cuts[k + 1], top, height, page_width));
    }
    return pieces;
}

void add_line_pieces(const GrayImage& image, std::vector<DetectedBlock>& blocks) {
    for (DetectedBlock& block : blocks) {
        if (!block_needs_pieces(block)) continue;
        // Any earlier pieces of the block are replaced.
        block.pieces.clear();
        block.pieces.reserve(block.lines.size());
        for (const LineRect& line : block.lines) block.pieces.push_back(line_pieces(image, line));
    }
}

}  // namespace pagora
