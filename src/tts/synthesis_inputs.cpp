/*
 * Prepares what a voice model runs with and encodes what it gives back. voice_parameters keeps the
 * description's values that synthesis needs, synthesis_inputs turns phonemes into ids, scales and
 * an optional speaker, and samples_to_bytes encodes the float output.
 */
#include "tts/synthesis_inputs.h"

#include <bit>

#include "tts/phoneme_ids.h"

namespace pagora {

VoiceParameters voice_parameters(const VoiceConfig& config) {
    return VoiceParameters{config.phoneme_id_map, config.noise_scale, config.length_scale, config.noise_w,
                           config.multi_speaker};
}

Result<SynthesisInputs> synthesis_inputs(const VoiceParameters& voice, const std::u32string& phonemes, float speed,
                                         std::optional<std::int64_t> speaker) {
    SynthesisInputs inputs;
    inputs.ids = phoneme_ids(voice.phoneme_id_map, phonemes);
    if (inputs.ids.empty()) return fail("voice: no phoneme ids for the text");
    inputs.scales = synthesis_scales(voice.noise_scale, voice.length_scale, voice.noise_w, speed);
    // `sid` is set only for a multi-speaker voice, so a speaker given for a single-speaker voice
    // is dropped, and a missing speaker becomes 0.
    if (voice.multi_speaker) inputs.speaker_id = speaker.value_or(0);
    return inputs;
}

Bytes samples_to_bytes(std::span<const float> samples) {
    Bytes bytes(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Byte b takes bits 8b to 8b+7, lowest first, so the output is little-endian whatever the
        // host order: 1.0f (0x3F800000) becomes 00 00 80 3F.
        const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    return bytes;
}

}  // namespace pagora
