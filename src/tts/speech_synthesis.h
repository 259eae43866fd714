#pragma once
// One chunk of phonemes turned into samples with a loaded voice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/request.h"
#include "tts/piper_state.h"

namespace pagora {

// Runs the voice's kept session once over the phonemes and answers output 0
// as little-endian 32-bit float mono samples, at the voice's sample rate.
// Holds the state's lock from the lookup until the bytes exist, so syntheses
// never overlap. Texts: "voice not loaded", "voice: no phoneme ids for the
// text", the runtime's message. Blocks.
Result<Bytes> synthesize_speech(PiperState& state, std::string_view path, const std::u32string& phonemes,
                                float speed, std::optional<std::int64_t> speaker);

}  // namespace pagora
