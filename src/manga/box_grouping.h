#pragma once
// Boxes of text regions in image pixels, and the joining of boxes that lie
// close together into groups.

#include <array>
#include <cstddef>
#include <vector>

#include "manga/connected_components.h"

namespace pagora {

// [x0, y0, x1, y1] in image pixels; x1 and y1 are exclusive edges.
struct Box {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;

    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    float short_side() const;
    float long_side() const;
};

// The component's bounding rectangle enlarged by its area × 1.6 over its
// perimeter, scaled from the map (map_width × map_height) to the image
// (image_width × image_height) and clipped to the image.
Box dilated_box(const Component& component, std::size_t map_width, std::size_t map_height,
                std::size_t image_width, std::size_t image_height);

// Whether two boxes belong to one text block: a small box joins a larger one
// it nearly touches; boxes of very different thickness never join; others
// join when they are close along one axis and nearly aligned on the other.
bool boxes_join(const Box& a, const Box& b);

// Union–find lookup with path halving.
std::size_t find_root(std::vector<std::size_t>& parents, std::size_t box);

// Joins every pair of boxes that boxes_join accepts (each pair compared once)
// and answers the groups as lists of box numbers: groups in the order of their
// first box, boxes within a group in box order.
std::vector<std::vector<std::size_t>> group_boxes(const std::vector<Box>& boxes);

}  // namespace pagora
