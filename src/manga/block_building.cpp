/*
 * Turns one group of boxes into a text block: the rectangle that encloses all of them, the largest
 * short side as character size, an orientation voted for by the boxes' shapes, and the boxes as
 * lines in reading order. Groups too small for text are dropped.
 */
#include "manga/block_building.h"

#include <algorithm>

#include "manga/float_order.h"

namespace pagora {

namespace {

constexpr float kLeastCharSize = 6.0f;

}  // namespace

std::optional<DetectedBlock> block_from_group(const std::vector<Box>& group) {
    if (group.empty()) return std::nullopt;
    float left = group.front().x0, top = group.front().y0;
    float right = group.front().x1, bottom = group.front().y1;
    float char_size = group.front().short_side();
    for (const Box& box : group) {
        left = std::min(left, box.x0);
        top = std::min(top, box.y0);
        right = std::max(right, box.x1);
        bottom = std::max(bottom, box.y1);
        char_size = std::max(char_size, box.short_side());
    }
    const float width = right - left;
    const float height = bottom - top;

    int tall = 0, wide = 0;
    for (const Box& box : group) {
        // Boxes thinner than 60% of the character size do not vote, so small marks cannot decide
        // the orientation: with a character size of 20, a 10 × 30 box is skipped.
        if (box.short_side() < 0.6f * char_size) continue;
        // A box counts as tall when its height exceeds 1.3 × its width, e.g. 20 × 30, since 26 <
        // 30.
        if (box.width() * 1.3f < box.height()) ++tall;
        if (box.height() * 1.3f < box.width()) ++wide;
    }
    // A tie is settled by the shape of the block's own rectangle.
    const bool vertical = tall > wide || (tall == wide && height > width);

    std::vector<Box> ordered = group;
    if (vertical) {
        // Swapping the arguments sorts by right edge, largest first, so vertical columns read
        // right to left; stable_sort keeps box order among equal keys.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Box& a, const Box& b) { return total_less(b.x1, a.x1); });
    } else {
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Box& a, const Box& b) { return total_less(a.y0, b.y0); });
    }

    // Example: a character size of 10 in a 10 × 11 rectangle gives 120 > 110, so the block is
    // rejected.
    if (char_size < kLeastCharSize || char_size * char_size * 1.2f > width * height) return std::nullopt;

    DetectedBlock block;
    block.x = left;
    block.y = top;
    block.w = width;
    block.h = height;
    block.vertical = vertical;
    block.char_size = char_size;
    block.lines.reserve(ordered.size());
    for (const Box& box : ordered) block.lines.push_back(LineRect{box.x0, box.y0, box.width(), box.height()});
    return block;
}

}  // namespace pagora
