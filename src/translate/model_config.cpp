/*
 * Reads the decoding settings from a parsed config.json, checks them against fixed bounds, and
 * removes from a parsed tokenizer.json the precompiled normalizers that have no charsmap.
 * read_model_config uses signed_key and unsigned_key, which give none for an absent or mistyped
 * key so that the field's default applies. check_model_config takes the resulting ModelConfig and
 * refuses counts that are zero heads or past the limits. patch_tokenizer_normalizer edits the JSON
 * in place and uses is_empty_precompiled to find the entries to drop.
 */
#include "translate/model_config.h"

#include <limits>
#include <optional>

namespace pagora {

namespace {

// Accepts both unsigned and signed JSON integers; floats, strings and unsigned values above the
// int64 maximum give none, so 2^63 falls back to the default.
std::optional<std::int64_t> signed_key(const nlohmann::json& config, const char* key) {
    const auto found = config.find(key);
    if (found == config.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // nlohmann stores a non-negative integer as unsigned, so most ids arrive here, and a value
        // past the int64 range would wrap on the cast.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

// Only unsigned numbers count, so a negative count such as -1 is stored as signed, gives none, and
// leaves the default in place.
std::optional<std::size_t> unsigned_key(const nlohmann::json& config, const char* key) {
    const auto found = config.find(key);
    if (found == config.end() || !found->is_number_unsigned()) return std::nullopt;
    return static_cast<std::size_t>(found->get<std::uint64_t>());
}

// True for an object whose "type" is "Precompiled" with "precompiled_charsmap" absent or null; a
// non-object or any other type gives false.
bool is_empty_precompiled(const nlohmann::json& normalizer) {
    if (!normalizer.is_object()) return false;
    const auto type = normalizer.find("type");
    if (type == normalizer.end() || *type != "Precompiled") return false;
    const auto map = normalizer.find("precompiled_charsmap");
    return map == normalizer.end() || map->is_null();
}

}  // namespace

ModelConfig read_model_config(const nlohmann::json& config) {
    ModelConfig read;
    if (!config.is_object()) return read;
    read.pad_token_id = signed_key(config, "pad_token_id").value_or(0);
    // Reads pad_token_id first because it is the fallback here: with pad 58100 and no start key,
    // decoding starts from 58100.
    read.decoder_start_token_id = signed_key(config, "decoder_start_token_id").value_or(read.pad_token_id);
    read.eos_token_id = signed_key(config, "eos_token_id").value_or(0);
    read.decoder_layers = unsigned_key(config, "decoder_layers").value_or(6);
    read.decoder_attention_heads = unsigned_key(config, "decoder_attention_heads").value_or(8);
    read.d_model = unsigned_key(config, "d_model").value_or(512);
    read.max_position_embeddings = unsigned_key(config, "max_position_embeddings").value_or(512);
    return read;
}

Status check_model_config(const ModelConfig& config) {
    // Zero heads is checked on its own because the table below only tests upper limits.
    if (config.decoder_attention_heads == 0) return fail("invalid config.json: decoder_attention_heads is 0");
    const struct {
        const char* key;
        std::size_t value;
        std::size_t limit;
    } counts[] = {
        {"decoder_layers", config.decoder_layers, MAX_DECODER_LAYERS},
        {"decoder_attention_heads", config.decoder_attention_heads, MAX_ATTENTION_HEADS},
        {"d_model", config.d_model, MAX_MODEL_WIDTH},
    };
    // Reports only the first count over its limit; decoder_layers 100 gives "decoder_layers is
    // 100, at most 64".
    for (const auto& count : counts) {
        if (count.value > count.limit) {
            return fail(std::string("invalid config.json: ") + count.key + " is " + std::to_string(count.value) +
                        ", at most " + std::to_string(count.limit));
        }
    }
    return {};
}

void patch_tokenizer_normalizer(nlohmann::json& tokenizer) {
    if (!tokenizer.is_object()) return;
    const auto normalizer = tokenizer.find("normalizer");
    if (normalizer == tokenizer.end()) return;
    // When the top-level normalizer is itself empty precompiled, the whole member becomes null
    // rather than being removed.
    if (is_empty_precompiled(*normalizer)) {
        *normalizer = nullptr;
        return;
    }
    if (!normalizer->is_object()) return;
    const auto parts = normalizer->find("normalizers");
    if (parts == normalizer->end() || !parts->is_array()) return;
    // Rebuilds the array from the elements worth keeping; a Sequence whose parts are all empty
    // precompiled is left with an empty array.
    nlohmann::json kept = nlohmann::json::array();
    for (auto& part : *parts) {
        if (!is_empty_precompiled(part)) kept.push_back(std::move(part));
    }
    *parts = std::move(kept);
}

}  // namespace pagora
