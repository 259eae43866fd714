#pragma once
// The values a voice model is run with for one phoneme text, and the answer
// bytes made from its samples.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/request.h"
#include "tts/voice_config.h"

namespace pagora {

// What synthesis needs of a voice besides its session.
struct VoiceParameters {
    PhonemeIdMap phoneme_id_map;
    float noise_scale = 0.667f;
    float length_scale = 1.0f;
    float noise_w = 0.8f;
    bool multi_speaker = false;
};

VoiceParameters voice_parameters(const VoiceConfig& config);

// Model inputs, by name: `input` int64 [1, N] (the ids), `input_lengths` int64
// [1] (N), `scales` float [3] and, only for a multi-speaker voice, `sid`
// int64 [1].
struct SynthesisInputs {
    std::vector<std::int64_t> ids;
    std::array<float, 3> scales{};
    std::optional<std::int64_t> speaker_id;
};

// Fails with "voice: no phoneme ids for the text" when the voice's map gives
// no id at all (no start, pad or end symbol and no known phoneme): a model run
// over an empty input fails inside the runtime with an obscure message. The
// speaker is ignored for a single-speaker voice and defaults to 0 otherwise.
Result<SynthesisInputs> synthesis_inputs(const VoiceParameters& voice, const std::u32string& phonemes, float speed,
                                         std::optional<std::int64_t> speaker);

// Each sample as 4 little-endian bytes, in order.
Bytes samples_to_bytes(std::span<const float> samples);

}  // namespace pagora
