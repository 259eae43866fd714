#pragma once
// The image resampler shared by detection and recognition.

#include <cstddef>
#include <vector>

#include "manga/manga_types.h"

namespace pagora {

// A source rectangle in image pixels.
struct SourceRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// Scales the rectangle of `image` to out_width × out_height values in 0..1,
// row-major: an area average of N × N bilinear samples per output pixel,
// N = ceil(max(w / out_width, h / out_height)) limited to 1..4, so shrinking
// averages and enlarging interpolates. Sample points are clamped into the
// image; the image must hold at least one pixel.
std::vector<float> resample_area(const GrayImage& image, SourceRect source, std::size_t out_width,
                                 std::size_t out_height);

}  // namespace pagora
