#pragma once
// The recogniser's decoder, split at encoder_hidden_states.
//
// The decoder has no cache: every step runs it over the whole sequence so
// far, and each run also redoes all it makes from the encoder states alone
// (their projection and the cross-attention keys and values), which stay the
// same for a whole batch. Split at that input, the part that reads only the
// encoder states runs once per batch and the rest at every step, on the same
// nodes and so to the same results.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "inference/ort_session.h"

namespace pagora {

struct RecognitionDecoder {
    // The file's own session, when it could not be split.
    std::optional<Session> whole;
    // encoder_hidden_states -> `carried`, once per batch.
    std::optional<Session> memory;
    // input_ids and `carried` (and encoder_hidden_states if it still reads
    // them) -> logits, at every step.
    std::optional<Session> steps;
    std::vector<std::string> carried;

    // The session that gives the logits.
    const Session& scores() const { return whole ? *whole : *steps; }
};

// The decoder's sessions from the bytes of its file: split when the file
// allows, whole otherwise. Texts: the runtime's for the whole decoder.
// Blocking work; any thread.
Result<RecognitionDecoder> recognition_decoder(std::span<const std::uint8_t> file);

}  // namespace pagora
