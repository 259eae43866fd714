/*
 * Turns one phoneme text into sample bytes with a voice already in the state. synthesize_speech
 * looks the voice up through the state's with_voice and builds the model inputs from the voice's
 * parameters. run_voice then wraps those inputs in named tensors, runs the session once and
 * converts output 0 to bytes.
 */
#include "tts/speech_synthesis.h"

#include <vector>

#include "inference/ort_session.h"
#include "tts/synthesis_inputs.h"

namespace pagora {

namespace {

Result<Bytes> run_voice(const LoadedVoice& voice, const SynthesisInputs& inputs) {
    // N serves both as the second dimension of `input` and as the single value of `input_lengths`:
    // 12 ids give shape {1, 12} and lengths {12}.
    const auto count = static_cast<std::int64_t>(inputs.ids.size());
    PAGORA_TRY(Tensor ids, Tensor::int64(inputs.ids, {1, count}));
    PAGORA_TRY(Tensor lengths, Tensor::int64({count}, {1}));
    PAGORA_TRY(Tensor scales, Tensor::float32({inputs.scales.begin(), inputs.scales.end()}, {3}));
    std::vector<SessionInput> named{
        {"input", ids.value()},
        {"input_lengths", lengths.value()},
        {"scales", scales.value()},
    };
    // Declared outside the `if` so that the `sid` tensor still exists when the session runs with
    // the named entry that refers to it.
    std::optional<Tensor> speaker;
    if (inputs.speaker_id) {
        PAGORA_TRY(Tensor sid, Tensor::int64({*inputs.speaker_id}, {1}));
        speaker.emplace(std::move(sid));
        named.push_back({"sid", speaker->value()});
    }
    PAGORA_TRY(SessionOutputs outputs, voice.session.run(named));
    // A null first output gets its own message instead of reaching float_values.
    if (outputs.at(0) == nullptr) return fail("the voice model has no output");
    PAGORA_TRY(std::span<const float> samples, float_values(outputs.at(0)));
    return samples_to_bytes(samples);
}

}  // namespace

Result<Bytes> synthesize_speech(PiperState& state, std::string_view path, const std::u32string& phonemes,
                                float speed, std::optional<std::int64_t> speaker) {
    return state.with_voice(path, [&](LoadedVoice* voice) -> Result<Bytes> {
        // A null voice means the path has no loaded voice; nothing is run.
        if (voice == nullptr) return fail("voice not loaded");
        PAGORA_TRY(SynthesisInputs inputs, synthesis_inputs(voice->parameters, phonemes, speed, speaker));
        return run_voice(*voice, inputs);
    });
}

}  // namespace pagora
