#pragma once
// The plain records of manga text reading: the grey page image of a request,
// the text blocks found on it, the rectangles to read and what was read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pagora {

// One 8-bit grey value per pixel, rows from top to bottom, each row from left
// to right; pixels.size() == width * height.
struct GrayImage {
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0;
    std::size_t height = 0;

    std::uint8_t at(std::size_t column, std::size_t row) const { return pixels[row * width + column]; }
};

// x, y, w, h in pixels of the request image.
using LineRect = std::array<float, 4>;
// x, y, w, h and the padding used when the piece is read back (always 0).
using LinePiece = std::array<float, 5>;

// A text block of a page, in pixels of the request image.
struct DetectedBlock {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool vertical = false;
    float char_size = 0;
    // The block's text lines in reading order within the block.
    std::vector<LineRect> lines;
    // Empty, or one list of pieces per line, in the order of `lines`.
    std::vector<std::vector<LinePiece>> pieces;

    float right() const { return x + w; }
};

// A rectangle to read: x, y, w, h and an optional fifth value, the padding.
// Values missing from a short list count as 0; values after the fifth are
// dropped when the frame is read from the request.
struct RecognitionFrame {
    std::vector<float> values;
};

struct RecognizedText {
    std::string text;
    // Mean probability of the tokens chosen for the frame, 0..1.
    float confidence = 0;
};

}  // namespace pagora
