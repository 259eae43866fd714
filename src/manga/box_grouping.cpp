/*
 * Builds image-space boxes from components found on a smaller map, decides which pairs of boxes
 * belong to one block, and merges them with union–find. dilated_box widens each component's
 * rectangle by a margin that grows with its size before scaling it; group_boxes tests every pair
 * with boxes_join, links their roots through find_root, then numbers the groups by the first box
 * met.
 */
#include "manga/box_grouping.h"

#include <algorithm>
#include <map>

namespace pagora {

float Box::short_side() const { return std::min(width(), height()); }
float Box::long_side() const { return std::max(width(), height()); }

Box dilated_box(const Component& component, std::size_t map_width, std::size_t map_height,
                std::size_t image_width, std::size_t image_height) {
    const float bw = static_cast<float>(component.greatest_column - component.least_column + 1);
    const float bh = static_cast<float>(component.greatest_row - component.least_row + 1);
    // The margin is area × 1.6 over perimeter in map pixels: a 10 × 4 component gets 40 × 1.6 / 28
    // ≈ 2.29 on every side.
    const float distance = bw * bh * 1.6f / ((bw + bh) * 2.0f);
    const float image_w = static_cast<float>(image_width);
    const float image_h = static_cast<float>(image_height);
    // The +1 on the greatest column and row turns the inclusive map edge into the exclusive image
    // edge before scaling.
    const float sx = image_w / static_cast<float>(map_width);
    const float sy = image_h / static_cast<float>(map_height);
    return Box{
        std::max(0.0f, (static_cast<float>(component.least_column) - distance) * sx),
        std::max(0.0f, (static_cast<float>(component.least_row) - distance) * sy),
        std::min(image_w, (static_cast<float>(component.greatest_column) + 1.0f + distance) * sx),
        std::min(image_h, (static_cast<float>(component.greatest_row) + 1.0f + distance) * sy),
    };
}

bool boxes_join(const Box& a, const Box& b) {
    const float thick = std::max(a.short_side(), b.short_side());
    const float thin = std::min(a.short_side(), b.short_side());
    const float shorter_long = std::min(a.long_side(), b.long_side());
    const float gap_x = std::max(0.0f, std::max(a.x0, b.x0) - std::min(a.x1, b.x1));
    const float gap_y = std::max(0.0f, std::max(a.y0, b.y0) - std::min(a.y1, b.y1));
    // When the thicker short side exceeds 0.9 × the shorter long side, one box is large beside a
    // small one; a 20 × 20 box and a 5 × 15 box (18 > 15) then join only when both gaps are at
    // most 8.
    if (thick * 0.9f > shorter_long) return gap_x <= 0.4f * thick && gap_y <= 0.4f * thick;
    // A thickness ratio above 1.8 keeps, for instance, a 20-thick box and a 10-thick one apart.
    if (thick > 1.8f * thin) return false;
    // Gaps are zero where the boxes overlap, so the test asks for a gap of at most 0.8 × thin
    // along one axis and at most 0.3 × thin along the other.
    return (gap_x <= 0.8f * thin && gap_y <= 0.3f * thin) || (gap_y <= 0.8f * thin && gap_x <= 0.3f * thin);
}

std::size_t find_root(std::vector<std::size_t>& parents, std::size_t box) {
    while (parents[box] != box) {
        // Path halving points each visited node at its grandparent, shortening later lookups
        // without recursion.
        parents[box] = parents[parents[box]];
        box = parents[box];
    }
    return box;
}

std::vector<std::vector<std::size_t>> group_boxes(const std::vector<Box>& boxes) {
    std::vector<std::size_t> parents(boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k) parents[k] = k;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            if (!boxes_join(boxes[i], boxes[j])) continue;
            const std::size_t root_i = find_root(parents, i);
            const std::size_t root_j = find_root(parents, j);
            // When i and j already share a root, this sets that root to itself and changes
            // nothing.
            parents[root_i] = root_j;
        }
    }
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::size_t, std::size_t> group_of_root;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const std::size_t root = find_root(parents, k);
        // Roots are met in rising box order, so each new root gets the next group number and
        // groups come out ordered by their first box.
        auto [found, inserted] = group_of_root.try_emplace(root, groups.size());
        if (inserted) groups.emplace_back();
        groups[found->second].push_back(k);
    }
    return groups;
}

}  // namespace pagora
