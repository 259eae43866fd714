#pragma once
// The recogniser's input: each frame cut out of the page with its padding and
// scaled to the square the encoder reads.

#include <cstddef>
#include <span>
#include <vector>

#include "manga/manga_types.h"
#include "manga/resample_area.h"

namespace pagora {

// Side of the encoder's square input, in pixels.
constexpr std::size_t kRecognizerSide = 224;
// Frames that share one encoder run and one decoder run per step.
constexpr std::size_t kRecognitionBatch = 8;

// The crop of a frame: x, y, w, h (missing values 0), padded by value 4 when
// the frame has five values, else by max(w, h) × 0.1 + 2; clipped to the page
// and never narrower or lower than 1 pixel.
SourceRect frame_crop(const RecognitionFrame& frame, std::size_t image_width, std::size_t image_height);

// "pixel_values" for a batch of frames, shape [n, 3, 224, 224]: each crop
// scaled to 224 × 224, mapped from 0..1 to −1..1 and written to all three
// planes of its slot.
std::vector<float> recognizer_input(const GrayImage& image, std::span<const RecognitionFrame> frames);

}  // namespace pagora
