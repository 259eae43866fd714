#pragma once
// A model split in two at some of its inputs: the part that reads only those
// inputs (and the model's constants), and the rest, which takes what that
// part makes as inputs of its own.
//
// A model run again and again with those inputs unchanged (a decoder that
// rereads the same encoder states at every step) can run the first part once
// and the rest each time: the nodes are the model's own, so the results are
// the same.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "inference/ort_session.h"

namespace pagora {

struct FixedPart {
    // Inputs: the fixed inputs it reads. Outputs: `carried`, without types
    // (the runtime works them out).
    std::vector<std::uint8_t> model;
    // The values the rest reads from it, in output order.
    std::vector<std::string> carried;
};

// The part of the model that reads nothing but `fixed_inputs` and constants.
// Texts: those of read_onnx_model; "the model has no input <name>";
// "nothing in the model reads only its fixed inputs". Pure code over bytes.
Result<FixedPart> split_fixed_part(std::span<const std::uint8_t> model, std::span<const std::string> fixed_inputs);

// The rest of the model: its other inputs (and any fixed input that it still
// reads itself), then the carried values as inputs of the types given in
// their order (the fixed part session's output types); its outputs as
// before. Texts: those of read_onnx_model; "<n> types for <m> carried
// values". Pure code over bytes.
Result<std::vector<std::uint8_t>> varying_part(std::span<const std::uint8_t> model,
                                               std::span<const std::string> fixed_inputs, const FixedPart& fixed,
                                               std::span<const TensorType> carried_types);

}  // namespace pagora
