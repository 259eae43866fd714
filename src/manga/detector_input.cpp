/*
 * Prepares the text detector's input and reads its answer. detector_map_size picks the map size
 * from the page size. detector_input area-resamples the grey page to that size and repeats it as
 * three planes, each normalised per channel. probability_map later takes that many values from the
 * detector's output.
 */
#include "manga/detector_input.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "manga/resample_area.h"

namespace pagora {

namespace {

constexpr float kLongSide = 1536.0f;
constexpr float kMostEnlargement = 2.0f;
constexpr float kMean[3] = {0.406f, 0.456f, 0.485f};
constexpr float kDeviation[3] = {0.225f, 0.224f, 0.229f};

// 32 × max(1, round(side × 1/32)), rounding half away from zero.
std::size_t map_side(float scaled) {
    // Example: 1000 × 0.03125 = 31.25, which rounds to 31 and gives a side of 992.
    const float units = std::round(scaled * 0.03125f);
    return 32 * static_cast<std::size_t>(std::max(1.0f, units));
}

}  // namespace

MapSize detector_map_size(std::size_t width, std::size_t height) {
    const float longer = static_cast<float>(std::max(width, height));
    // Example: for an 800 × 1200 page, scale = min(1536/1200, 2) = 1.28. That gives 1024 → 1024
    // and 1536 → 1536.
    const float scale = std::min(kLongSide / longer, kMostEnlargement);
    return MapSize{map_side(scale * static_cast<float>(width)), map_side(scale * static_cast<float>(height))};
}

std::vector<float> detector_input(const GrayImage& image, MapSize map) {
    const std::vector<float> gray =
        resample_area(image,
                      SourceRect{0.0f, 0.0f, static_cast<float>(image.width), static_cast<float>(image.height)},
                      map.width, map.height);
    const std::size_t plane = gray.size();
    std::vector<float> input(plane * 3);
    for (std::size_t c = 0; c < 3; ++c) {
        float* out = input.data() + c * plane;
        // All three planes come from the same grey values, in plane order; only the mean and
        // deviation differ per channel.
        for (std::size_t i = 0; i < plane; ++i) out[i] = (gray[i] - kMean[c]) / kDeviation[c];
    }
    return input;
}

Result<std::vector<float>> probability_map(std::span<const float> output, MapSize map) {
    const std::size_t needed = map.width * map.height;
    if (output.size() < needed) {
        return fail("detector output holds " + std::to_string(output.size()) + " values, expected " +
                    std::to_string(needed));
    }
    // Values past width × height are dropped.
    return std::vector<float>(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(needed));
}

}  // namespace pagora
