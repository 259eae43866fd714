#include "manga/reading_order.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "manga/float_order.h"

namespace pagora {

bool block_reading_order(const DetectedBlock& a, const DetectedBlock& b) {
    const float larger_char = std::fmax(a.char_size, b.char_size);
    const bool same_band = 2.0f * larger_char > std::fabs(a.y - b.y);
    if (same_band) return total_less(b.right(), a.right());
    return total_less(a.y, b.y);
}

void sort_reading_order(std::vector<DetectedBlock>& blocks) {
    // Bottom-up merge sort. A merge only ever takes the next element of one
    // of two runs, so an inconsistent comparison can change the order but
    // never the number of steps or the indices touched.
    const std::size_t count = blocks.size();
    std::vector<DetectedBlock> buffer(count);
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t start = 0; start < count; start += 2 * width) {
            const std::size_t middle = std::min(start + width, count);
            const std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start, right = middle, out = start;
            while (left < middle && right < end) {
                // Take from the right run only when it strictly comes first: stable.
                if (block_reading_order(blocks[right], blocks[left])) buffer[out++] = std::move(blocks[right++]);
                else buffer[out++] = std::move(blocks[left++]);
            }
            while (left < middle) buffer[out++] = std::move(blocks[left++]);
            while (right < end) buffer[out++] = std::move(blocks[right++]);
        }
        std::swap(blocks, buffer);
    }
}

}  // namespace pagora
