#pragma once
// One text block from a group of boxes: its rectangle, orientation,
// character size and line order.

#include <optional>
#include <vector>

#include "manga/box_grouping.h"
#include "manga/manga_types.h"

namespace pagora {

// The block of the boxes of one group (in box order), or nothing when its
// character size is below 6 pixels or its rectangle is too small for even
// one character (c × c × 1.2 greater than its area).
std::optional<DetectedBlock> block_from_group(const std::vector<Box>& group);

}  // namespace pagora
