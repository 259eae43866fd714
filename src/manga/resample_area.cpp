/*
 * Scales a rectangle of a grey image to an output grid by averaging n × n bilinear samples per
 * output pixel, giving values in 0..1. The sample count grows with the shrink factor, so a strong
 * reduction still averages over the area each output pixel covers. Column sample positions are
 * worked out once into a table and reused for every output row.
 */
#include "manga/resample_area.h"

#include <algorithm>
#include <cmath>

namespace pagora {

namespace {

// Limits a sample coordinate to 0..highest; NaN counts as 0.
float clamp_coordinate(float value, float highest) {
    if (!(value > 0.0f)) return 0.0f;
    return std::min(value, highest);
}

// For example, a 448-pixel-wide source scaled to 224 gives scale 2 and so 2 × 2 samples. Scales
// above 3 are capped at 4 × 4, and enlarging, NaN or zero scales use one sample.
int samples_per_side(float scale_x, float scale_y) {
    const float larger = std::max(scale_x, scale_y);
    if (!(larger > 0.0f)) return 1;
    const float rounded_up = std::ceil(larger);
    if (rounded_up >= 4.0f) return 4;
    return std::max(1, static_cast<int>(rounded_up));
}

}  // namespace

std::vector<float> resample_area(const GrayImage& image, SourceRect source, std::size_t out_width,
                                 std::size_t out_height) {
    std::vector<float> out(out_width * out_height, 0.0f);
    // This return keeps an empty image from reaching image.width - 1 below, which would underflow,
    // so the result is all zeros.
    if (out.empty() || image.width == 0 || image.height == 0) return out;

    const float scale_x = source.w / static_cast<float>(out_width);
    const float scale_y = source.h / static_cast<float>(out_height);
    const int n = samples_per_side(scale_x, scale_y);
    const float sample_count = static_cast<float>(n * n);
    const float last_column = static_cast<float>(image.width - 1);
    const float last_row = static_cast<float>(image.height - 1);
    const std::size_t max_column = image.width - 1;
    const std::size_t max_row = image.height - 1;
    const std::uint8_t* pixels = image.pixels.data();

    // Horizontal sample positions depend only on the column: work them out once.
    struct Tap {
        std::size_t x0, x1;
        float fx;
    };
    std::vector<Tap> taps(out_width * static_cast<std::size_t>(n));
    for (std::size_t ox = 0; ox < out_width; ++ox) {
        for (int j = 0; j < n; ++j) {
            // Sample j of output column ox sits at ox + (j + 0.5)/n in output units, scaled into
            // source pixels, and the −0.5 moves it to pixel-centre coordinates. For example, with
            // n = 2, scale 2 and source.x 0, column 0 samples at 0.5 − 0.5 = 0 and 1.5 − 0.5 = 1.
            const float sx = clamp_coordinate(
                ((static_cast<float>(j) + 0.5f) / static_cast<float>(n) + static_cast<float>(ox)) * source.w /
                        static_cast<float>(out_width) +
                    source.x - 0.5f,
                last_column);
            const float floor_x = std::floor(sx);
            const auto x0 = static_cast<std::size_t>(floor_x);
            // Clamping to last_column keeps x0 in range. At the right edge x1 repeats the last
            // column, and there fx is 0.
            taps[ox * n + j] = Tap{x0, std::min(x0 + 1, max_column), sx - floor_x};
        }
    }

    for (std::size_t oy = 0; oy < out_height; ++oy) {
        float* row_out = out.data() + oy * out_width;
        for (int i = 0; i < n; ++i) {
            const float sy = clamp_coordinate(
                ((static_cast<float>(i) + 0.5f) / static_cast<float>(n) + static_cast<float>(oy)) * source.h /
                        static_cast<float>(out_height) +
                    source.y - 0.5f,
                last_row);
            const float floor_y = std::floor(sy);
            const auto y0 = static_cast<std::size_t>(floor_y);
            const std::size_t y1 = std::min(y0 + 1, max_row);
            const float fy = sy - floor_y;
            const std::uint8_t* top = pixels + y0 * image.width;
            const std::uint8_t* bottom = pixels + y1 * image.width;
            for (std::size_t ox = 0; ox < out_width; ++ox) {
                float sum = 0.0f;
                for (int j = 0; j < n; ++j) {
                    const Tap& tap = taps[ox * n + j];
                    const float upper = static_cast<float>(top[tap.x0]) * (1.0f - tap.fx) +
                                        static_cast<float>(top[tap.x1]) * tap.fx;
                    const float lower = static_cast<float>(bottom[tap.x0]) * (1.0f - tap.fx) +
                                        static_cast<float>(bottom[tap.x1]) * tap.fx;
                    // Dividing by 255 at each sample keeps the sum in units of 0..1 per sample.
                    sum += (upper * (1.0f - fy) + lower * fy) / 255.0f;
                }
                row_out[ox] += sum;
            }
        }
        // Each output pixel gathered n samples in each of n row passes, so dividing by n² gives
        // their mean.
        for (std::size_t ox = 0; ox < out_width; ++ox) row_out[ox] /= sample_count;
    }
    return out;
}

}  // namespace pagora
