/*
 * Builds the recognizer's decoder either as two sessions split at encoder_hidden_states or, when
 * any step of the split fails, as one session over the unchanged file. The split path builds the
 * fixed part first, because the remaining graph is cut using that part's output types.
 */
#include "manga/recognition_decoder.h"

#include "inference/graph_editing/input_split.h"

namespace pagora {

namespace {

const std::string kEncoderStates = "encoder_hidden_states";

Result<RecognitionDecoder> split_decoder(std::span<const std::uint8_t> file) {
    const std::string fixed[] = {kEncoderStates};
    PAGORA_TRY(FixedPart part, split_fixed_part(file, fixed));
    PAGORA_TRY(Session memory, session_from_bytes(part.model));
    PAGORA_TRY(std::vector<TensorType> types, memory.output_types());
    PAGORA_TRY(std::vector<std::uint8_t> rest, varying_part(file, fixed, part, types));
    PAGORA_TRY(Session steps, session_from_bytes(rest));
    // whole stays empty, so scores() picks steps; carried names the outputs that memory hands on
    // to steps.
    return RecognitionDecoder{std::nullopt, std::move(memory), std::move(steps), std::move(part.carried)};
}

}  // namespace

Result<RecognitionDecoder> recognition_decoder(std::span<const std::uint8_t> file) {
    // Any error from the split is dropped here; only the whole-file error can be returned.
    if (auto split = split_decoder(file); split.ok()) return std::move(*split);
    // A file that cannot be split runs as it is, and its errors are the
    // runtime's.
    PAGORA_TRY(Session whole, session_from_bytes(file));
    return RecognitionDecoder{std::move(whole), std::nullopt, std::nullopt, {}};
}

}  // namespace pagora
