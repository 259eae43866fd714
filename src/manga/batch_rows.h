#pragma once
// Cutting the entries of some frames out of a batch's tensors, so that the
// decoder runs only over the frames that have not ended yet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"
#include "inference/ort_session.h"

namespace pagora {

// The axis along which a tensor holds one entry per frame: the one axis that
// is `frames` long in `batch` (the tensor for all the frames) and 1 long in
// `single` (for the first frame alone), all other axes alike. Nothing when
// no axis, or more than one, fits.
std::optional<std::size_t> frame_axis(std::span<const std::int64_t> batch, std::span<const std::int64_t> single,
                                      std::size_t frames);

// The entries of the listed frames (rising) along `axis` of a 32-bit float
// tensor, in a tensor of their own. Texts: those of float_values and
// tensor_layout, "no frame axis <n> in a tensor of rank <r>", or "no frame
// <i> among <n>".
Result<Tensor> take_frames(const OrtValue* value, std::size_t axis, std::span<const std::size_t> frames);

}  // namespace pagora
