/*
 * Turns each requested frame into a padded crop of the page and packs the resampled crops into the
 * encoder's batch tensor. frame_crop chooses the rectangle, and resample_area scales it to 224 by
 * 224 values in 0..1. recognizer_input then stretches those values to −1..1 and repeats them
 * across three planes.
 */
#include "manga/recognition_input.h"

#include <algorithm>

namespace pagora {

namespace {

float value_or_zero(const RecognitionFrame& frame, std::size_t index) {
    return index < frame.values.size() ? frame.values[index] : 0.0f;
}

}  // namespace

SourceRect frame_crop(const RecognitionFrame& frame, std::size_t image_width, std::size_t image_height) {
    const float x = value_or_zero(frame, 0);
    const float y = value_or_zero(frame, 1);
    const float w = value_or_zero(frame, 2);
    const float h = value_or_zero(frame, 3);
    // For example, a 100 × 40 frame with four values gets 100 × 0.1 + 2 = 12 pixels of padding on
    // every side.
    const float padding = frame.values.size() >= 5 ? frame.values[4] : std::max(w, h) * 0.1f + 2.0f;
    const float page_w = static_cast<float>(image_width);
    const float page_h = static_cast<float>(image_height);
    const float left = std::max(x - padding, 0.0f);
    const float top = std::max(y - padding, 0.0f);
    // Only the far edges are clipped to the page; left and top are only kept at or above 0. The
    // 1-pixel floor stops a frame that lies wholly past the page's right or bottom edge from
    // giving a zero or negative size.
    return SourceRect{left, top, std::max(std::min(x + w + padding, page_w) - left, 1.0f),
                      std::max(std::min(y + h + padding, page_h) - top, 1.0f)};
}

std::vector<float> recognizer_input(const GrayImage& image, std::span<const RecognitionFrame> frames) {
    constexpr std::size_t plane = kRecognizerSide * kRecognizerSide;
    std::vector<float> input(frames.size() * 3 * plane);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const std::vector<float> crop = resample_area(image, frame_crop(frames[f], image.width, image.height),
                                                      kRecognizerSide, kRecognizerSide);
        float* slot = input.data() + f * 3 * plane;
        for (std::size_t i = 0; i < plane; ++i) {
            // A value of 0 maps to −1 and 1 maps to 1; the same grey value fills all three planes.
            const float value = (crop[i] - 0.5f) * 2.0f;
            slot[i] = value;
            slot[plane + i] = value;
            slot[2 * plane + i] = value;
        }
    }
    return input;
}

}  // namespace pagora
