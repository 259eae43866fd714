#pragma once
// Cutting long horizontal lines into pieces that the recogniser can read.

#include <vector>

#include "manga/manga_types.h"

namespace pagora {

// Whether a block's lines are cut: it is horizontal and has more than 5 lines
// or a line longer than 14 line heights.
bool block_needs_pieces(const DetectedBlock& block);

// The pieces [x, y, w, h, 0] of one line [x, y, w, h]: the line with a margin
// of 0.2 h + 2 when it is at most 10 line heights long, otherwise cut about
// every 8 line heights at the palest column (the fewest pixels that differ
// from the background) within ± 0.6 line heights of that point. Every cut
// lies right of the one before, also for lines thinner than a pixel.
std::vector<LinePiece> line_pieces(const GrayImage& image, const LineRect& line);

// Fills `pieces` of every block that needs them, one list per line.
void add_line_pieces(const GrayImage& image, std::vector<DetectedBlock>& blocks);

}  // namespace pagora
