#pragma once
// Text regions of the detector's probability map: 8-connected regions of map
// pixels above the text threshold.

#include <cstddef>
#include <span>
#include <vector>

namespace pagora {

struct Component {
    std::size_t least_column = 0;
    std::size_t greatest_column = 0;
    std::size_t least_row = 0;
    std::size_t greatest_row = 0;
    std::size_t pixel_count = 0;
    float probability_sum = 0;
};

// The components of a map_width × map_height row-major map whose values are
// greater than 0.3, in the order of their first pixel in row-major order.
// Uses one flag byte per map pixel and an explicit stack.
std::vector<Component> find_components(std::span<const float> map, std::size_t map_width, std::size_t map_height);

// A component is kept when its bounding rectangle is at least 3 map pixels on
// its shorter side and its mean probability is at least 0.6.
bool keeps_component(const Component& component);

}  // namespace pagora
