/*
 * Reads a voice's JSON description into a VoiceConfig. parse_voice_config requires
 * `phoneme_id_map` to be an object and passes it to read_phoneme_map, which enforces the size
 * bounds. The optional scales, sample rate, espeak voice and speaker count are then read through
 * member and nested, which answer nullptr for anything absent. Each value that is absent or of the
 * wrong type leaves the default in place. voice_info and voice_info_json give the page's view of
 * the result.
 */
#include "tts/voice_config.h"

#include <limits>
#include <optional>

#include "common/json_document.h"
#include "common/utf8.h"

namespace pagora {

namespace {

using Json = nlohmann::json;

// Answers nullptr for a non-object as well as for a missing key, so lookups can be chained without
// checking types first.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// object.outer.inner, or nullptr.
const Json* nested(const Json& object, const char* outer, const char* inner) {
    const Json* section = member(object, outer);
    return section == nullptr ? nullptr : member(*section, inner);
}

// Any JSON number is taken, so an integer `length_scale` of 1 becomes 1.0f. Otherwise the default
// stays.
void read_scale(const Json* value, float& target) {
    if (value != nullptr && value->is_number()) target = value->get<float>();
}

// A JSON integer within the signed 64-bit range; fractions are not integers.
std::optional<std::int64_t> as_i64(const Json& value) {
    // nlohmann counts unsigned numbers as integers too, so test them first.
    if (value.is_number_unsigned()) {
        // An unsigned value above the int64 maximum, such as 9223372036854775808, is rejected
        // rather than wrapped to a negative id.
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    // Negative integers reach this branch. Fractions and non-numbers reach neither branch.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// A non-negative JSON integer, or nullopt.
std::optional<std::uint64_t> as_u64(const Json* value) {
    if (value == nullptr) return std::nullopt;
    // A negative integer such as -1 and any fraction yield nullopt, so the caller keeps its
    // default.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return std::nullopt;
}

Result<PhonemeIdMap> read_phoneme_map(const Json& map) {
    // The bound is checked before any key is decoded, so an oversized map is refused without
    // building anything.
    if (map.size() > max_phoneme_symbols) {
        return fail("voice: phoneme map holds " + std::to_string(map.size()) + " symbols, at most " +
                    std::to_string(max_phoneme_symbols));
    }
    PhonemeIdMap result;
    for (const auto& [key, value] : map.items()) {
        const std::u32string symbol = decode_utf8(key);
        // Keys that are not exactly one scalar value, such as "ab" or "", are skipped without
        // failing the parse.
        if (symbol.size() != 1) continue;
        std::vector<std::int64_t> ids;
        // Only arrays are bounded and read. A symbol whose value is not an array still gets an
        // entry, with no ids. Elements that are not in-range integers are dropped: [1, 2.5, "x"]
        // gives {1}.
        if (value.is_array() && value.size() > max_ids_per_phoneme) {
            return fail("voice: phoneme map gives " + std::to_string(value.size()) + " ids for one symbol, at most " +
                        std::to_string(max_ids_per_phoneme));
        }
        if (value.is_array()) {
            for (const Json& element : value) {
                if (auto id = as_i64(element)) ids.push_back(*id);
            }
        }
        // If two keys decode to the same symbol, the later one in items() order replaces the
        // earlier.
        result[symbol.front()] = std::move(ids);
    }
    return result;
}

}  // namespace

Result<VoiceConfig> parse_voice_config(std::span<const std::uint8_t> description) {
    PAGORA_TRY(const Json json, parse_json_document(description, "The voice's description"));
    const Json* map = member(json, "phoneme_id_map");
    if (map == nullptr || !map->is_object()) return fail("voice: missing phoneme map");

    VoiceConfig config;
    PAGORA_TRY(config.phoneme_id_map, read_phoneme_map(*map));
    read_scale(nested(json, "inference", "noise_scale"), config.noise_scale);
    read_scale(nested(json, "inference", "length_scale"), config.length_scale);
    read_scale(nested(json, "inference", "noise_w"), config.noise_w);
    // A negative, fractional or too-large rate, or a rate above the uint32 maximum, leaves 22050.
    if (auto rate = as_u64(nested(json, "audio", "sample_rate"));
        rate && *rate <= std::numeric_limits<std::uint32_t>::max()) {
        config.sample_rate = static_cast<std::uint32_t>(*rate);
    }
    if (const Json* voice = nested(json, "espeak", "voice"); voice != nullptr && voice->is_string()) {
        config.espeak_voice = voice->get<std::string>();
    }
    // 0 or 1 speakers give false; 2 or more give true. An absent or negative count keeps the
    // default of false.
    if (auto speakers = as_u64(member(json, "num_speakers"))) config.multi_speaker = *speakers >= 2;
    return config;
}

VoiceInfo voice_info(const VoiceConfig& config) { return VoiceInfo{config.sample_rate, config.espeak_voice}; }

nlohmann::ordered_json voice_info_json(const VoiceInfo& info) {
    // ordered_json keeps "sampleRate" ahead of "espeakVoice" in the text.
    return nlohmann::ordered_json{{"sampleRate", info.sample_rate}, {"espeakVoice", info.espeak_voice}};
}

}  // namespace pagora
