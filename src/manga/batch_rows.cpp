/*
 * Finds the axis along which a tensor holds one entry per frame, by comparing its shape for the
 * whole batch with its shape for the first frame alone, and copies the entries of chosen frames
 * along that axis into a new float tensor. frame_axis supplies the axis that take_frames later
 * needs, so a caller computes it once per tensor from two shapes.
 */
#include "manga/batch_rows.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pagora {

std::optional<std::size_t> frame_axis(std::span<const std::int64_t> batch, std::span<const std::int64_t> single,
                                      std::size_t frames) {
    if (batch.size() != single.size()) return std::nullopt;
    std::optional<std::size_t> axis;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (batch[i] == single[i]) continue;
        // A second differing axis, or a difference other than frames against 1, rules the shapes
        // out: with frames 4, batch [1,4,8] and single [1,1,8] give axis 1, while [4,4,8] and
        // [1,1,8] give nothing.
        if (axis || batch[i] != static_cast<std::int64_t>(frames) || single[i] != 1) return std::nullopt;
        axis = i;
    }
    // With one frame in all, every axis would fit as well as none.
    if (!axis && frames > 1) return std::nullopt;
    return axis;
}

Result<Tensor> take_frames(const OrtValue* value, std::size_t axis, std::span<const std::size_t> frames) {
    PAGORA_TRY(std::span<const float> values, float_values(value));
    PAGORA_TRY(TensorLayout layout, tensor_layout(value));
    if (axis >= layout.shape.size()) {
        return fail("no frame axis " + std::to_string(axis) + " in a tensor of rank " +
                    std::to_string(layout.shape.size()));
    }
    // Outer is the product of the dimensions before the axis and inner of those after it, so entry
    // (o, frame) starts at (o × count + frame) × inner in row-major order; shape [2,5,3], axis 1,
    // frames {0,3} copies runs at 0, 9, 15 and 24 into shape [2,2,3].
    std::size_t outer = 1, inner = 1;
    for (std::size_t i = 0; i < axis; ++i) outer *= static_cast<std::size_t>(layout.shape[i]);
    for (std::size_t i = axis + 1; i < layout.shape.size(); ++i) inner *= static_cast<std::size_t>(layout.shape[i]);
    const auto count = static_cast<std::size_t>(layout.shape[axis]);
    // Every index is checked before anything is copied, so a bad frame fails without a partial
    // result.
    for (std::size_t frame : frames) {
        if (frame >= count) return fail("no frame " + std::to_string(frame) + " among " + std::to_string(count));
    }
    std::vector<float> taken;
    taken.reserve(outer * frames.size() * inner);
    for (std::size_t o = 0; o < outer; ++o) {
        for (std::size_t frame : frames) {
            const auto start = values.begin() + static_cast<std::ptrdiff_t>((o * count + frame) * inner);
            taken.insert(taken.end(), start, start + static_cast<std::ptrdiff_t>(inner));
        }
    }
    std::vector<std::int64_t> shape = layout.shape;
    // An empty frame list gives a zero-length axis and no values, which still match.
    shape[axis] = static_cast<std::int64_t>(frames.size());
    return Tensor::float32(std::move(taken), std::move(shape));
}

}  // namespace pagora
