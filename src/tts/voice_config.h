#pragma once
// What the program reads from a voice's description (`<voice>.onnx.json`),
// and the answer a voice load gives the page.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora {

// Each phoneme symbol (one Unicode scalar value) with the model's ids for it.
using PhonemeIdMap = std::map<char32_t, std::vector<std::int64_t>>;

struct VoiceConfig {
    PhonemeIdMap phoneme_id_map;
    float noise_scale = 0.667f;
    float length_scale = 1.0f;
    float noise_w = 0.8f;
    std::uint32_t sample_rate = 22050;
    std::string espeak_voice = "en-us";
    // `num_speakers` is 2 or more.
    bool multi_speaker = false;
};

// Bounds on the phoneme map, far above a real voice's (about 150 symbols of
// one id each): synthesis copies a symbol's ids for every phoneme it reads.
inline constexpr std::size_t max_phoneme_symbols = 4096;
inline constexpr std::size_t max_ids_per_phoneme = 64;

// Reads a description. Every key but `phoneme_id_map` is optional: an absent
// key, or one of another JSON type, takes its default. Failures:
// parse_json_document's texts for "The voice's description" when the bytes
// are not JSON ("The voice's description is damaged: it is not valid JSON at
// line 1, column 3."); "voice: missing phoneme map" when `phoneme_id_map` is absent or
// not an object; "voice: phoneme map holds <n> symbols, at most 4096" and
// "voice: phoneme map gives <n> ids for one symbol, at most 64".
Result<VoiceConfig> parse_voice_config(std::span<const std::uint8_t> description);

// The page's view of a loaded voice: {"sampleRate": ..., "espeakVoice": ...}.
struct VoiceInfo {
    std::uint32_t sample_rate = 22050;
    std::string espeak_voice;
};

VoiceInfo voice_info(const VoiceConfig& config);
nlohmann::ordered_json voice_info_json(const VoiceInfo& info);

}  // namespace pagora
