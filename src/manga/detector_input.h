#pragma once
// What the text detector is given and how its answer is read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "manga/manga_types.h"

namespace pagora {

// The size of the detector's probability map for a page of width × height:
// the longer side brought to about 1536 pixels, enlarged at most twofold,
// both sides whole multiples of 32 and never below 32.
struct MapSize {
    std::size_t width = 0;
    std::size_t height = 0;
};
MapSize detector_map_size(std::size_t width, std::size_t height);

// The detector's input "x", shape [1, 3, map.height, map.width]: the page
// resampled to the map size, one plane per colour channel, each plane
// normalised with that channel's mean and deviation.
std::vector<float> detector_input(const GrayImage& image, MapSize map);

// The probability map: the first map.width × map.height values of the
// detector's first output. Fewer values fail with
// "detector output holds <n> values, expected <m>".
Result<std::vector<float>> probability_map(std::span<const float> output, MapSize map);

}  // namespace pagora
