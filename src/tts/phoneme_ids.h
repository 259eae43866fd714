#pragma once
// From a phoneme text to the inputs of a voice model.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tts/voice_config.h"

namespace pagora {

// The longest phoneme text one synthesis takes, in Unicode scalar values. A
// reading chunk of about 160 characters phonemises to a few hundred; a longer
// text would only hold the voice for minutes and produce a huge answer.
inline constexpr std::size_t max_phoneme_characters = 4096;

// "phonemes too long: at most 4096 characters" when the text is longer.
Status check_phoneme_length(const std::u32string& phonemes);

// The model ids of a phoneme text: the ids of "^" (start) and of "_" (pad),
// then for each symbol of the text that the map knows its ids followed by the
// pad, then the ids of "$" (end). Symbols the map does not know are skipped
// without a pad; absent fixed symbols stand for no ids.
std::vector<std::int64_t> phoneme_ids(const PhonemeIdMap& map, const std::u32string& phonemes);

// [noise_scale, length_scale / s, noise_w] with s the speed clamped to 0.5..2.
std::array<float, 3> synthesis_scales(float noise_scale, float length_scale, float noise_w, float speed);

}  // namespace pagora
