#pragma once
// Manga reading order of text blocks: top to bottom, and right to left within
// a band of blocks whose tops lie close together.

#include <vector>

#include "manga/manga_types.h"

namespace pagora {

// Whether block a is read before block b. Blocks lie in one band when their
// tops differ by less than twice the larger character size; within a band the
// greater right edge comes first, otherwise the smaller top. Not transitive
// across bands, so it is not a strict weak order.
bool block_reading_order(const DetectedBlock& a, const DetectedBlock& b);

// Sorts blocks with block_reading_order: a stable merge sort, which ends and
// stays in bounds whatever the comparison answers.
void sort_reading_order(std::vector<DetectedBlock>& blocks);

}  // namespace pagora
