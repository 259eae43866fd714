/*
 * Turns the detector's probability map into the page's text blocks. Components of the map that
 * pass the filter become boxes in image pixels. The boxes are grouped, and each group that yields
 * a block adds one. The blocks are then sorted into reading order and cut into line pieces from
 * the image.
 */
#include "manga/text_blocks.h"

#include "manga/block_building.h"
#include "manga/connected_components.h"
#include "manga/line_pieces.h"
#include "manga/reading_order.h"

namespace pagora {

std::vector<Box> text_boxes(std::span<const float> map, MapSize map_size, std::size_t image_width,
                            std::size_t image_height) {
    std::vector<Box> boxes;
    for (const Component& component : find_components(map, map_size.width, map_size.height)) {
        if (!keeps_component(component)) continue;
        boxes.push_back(dilated_box(component, map_size.width, map_size.height, image_width, image_height));
    }
    return boxes;
}

std::vector<DetectedBlock> blocks_from_map(std::span<const float> map, MapSize map_size, const GrayImage& image) {
    const std::vector<Box> boxes = text_boxes(map, map_size, image.width, image.height);
    std::vector<DetectedBlock> blocks;
    for (const auto& members : group_boxes(boxes)) {
        std::vector<Box> group;
        group.reserve(members.size());
        // Groups hold indices into `boxes`, so `boxes` must stay unchanged until every group has
        // been copied out of it.
        for (std::size_t k : members) group.push_back(boxes[k]);
        // A group that block_from_group turns down adds nothing, so there can be fewer blocks than
        // groups.
        if (auto block = block_from_group(group)) blocks.push_back(std::move(*block));
    }
    sort_reading_order(blocks);
    add_line_pieces(image, blocks);
    return blocks;
}

}  // namespace pagora
