/*
 * Turns a phoneme text into the id sequence of a voice model and computes the synthesis scales
 * from the speed.
 */
#include "tts/phoneme_ids.h"

#include <algorithm>

namespace pagora {

namespace {

const std::vector<std::int64_t>* ids_of(const PhonemeIdMap& map, char32_t symbol) {
    auto found = map.find(symbol);
    return found == map.end() ? nullptr : &found->second;
}

void append(std::vector<std::int64_t>& ids, const std::vector<std::int64_t>* more) {
    if (more != nullptr) ids.insert(ids.end(), more->begin(), more->end());
}

}  // namespace

Status check_phoneme_length(const std::u32string& phonemes) {
    if (phonemes.size() > max_phoneme_characters) {
        return fail("phonemes too long: at most " + std::to_string(max_phoneme_characters) + " characters");
    }
    return {};
}

std::vector<std::int64_t> phoneme_ids(const PhonemeIdMap& map, const std::u32string& phonemes) {
    const auto* pad = ids_of(map, U'_');
    std::vector<std::int64_t> ids;
    // Room for one id per symbol and its pad, plus start, pad and end; symbols that map to several
    // ids only make the vector grow.
    ids.reserve(phonemes.size() * 2 + 3);
    append(ids, ids_of(map, U'^'));
    append(ids, pad);
    // Example with ^ as 1, _ as 0, $ as 2 and a as 14: "a?a", where ? is unknown, gives 1 0 14 0
    // 14 0 2.
    for (char32_t symbol : phonemes) {
        const auto* known = ids_of(map, symbol);
        if (known == nullptr) continue;
        append(ids, known);
        append(ids, pad);
    }
    append(ids, ids_of(map, U'$'));
    return ids;
}

std::array<float, 3> synthesis_scales(float noise_scale, float length_scale, float noise_w, float speed) {
    // Speed 4 is clamped to 2, so a length scale of 1 becomes 0.5; speed 0.25 is clamped to 0.5,
    // so it becomes 2.
    const float s = std::clamp(speed, 0.5f, 2.0f);
    return {noise_scale, length_scale / s, noise_w};
}

}  // namespace pagora
