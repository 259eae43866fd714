#pragma once
// From the detector's probability map to the page's text blocks.

#include <span>
#include <vector>

#include "manga/box_grouping.h"
#include "manga/detector_input.h"
#include "manga/manga_types.h"

namespace pagora {

// The boxes, in image pixels, of the map's components that pass the filter,
// numbered in the order the components were found.
std::vector<Box> text_boxes(std::span<const float> map, MapSize map_size, std::size_t image_width,
                            std::size_t image_height);

// The blocks of the page in reading order, long horizontal lines cut into
// pieces. `map` holds map_size.width × map_size.height probabilities.
std::vector<DetectedBlock> blocks_from_map(std::span<const float> map, MapSize map_size, const GrayImage& image);

}  // namespace pagora
