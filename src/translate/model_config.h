#pragma once
// What a translation model's config.json says about decoding, and the patch
// its tokenizer.json gets before the tokenizer is built.

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora {

// The keys of config.json that decoding needs. A key counts only when it is a
// JSON integer that fits its kind; otherwise it takes its default.
struct ModelConfig {
    std::int64_t pad_token_id = 0;
    std::int64_t decoder_start_token_id = 0;  // defaults to pad_token_id
    std::int64_t eos_token_id = 0;
    std::size_t decoder_layers = 6;
    std::size_t decoder_attention_heads = 8;
    std::size_t d_model = 512;
    // Longest input the encoder's position table covers; longer inputs are cut.
    std::size_t max_position_embeddings = 512;
};

// Reads the keys of a parsed config.json; a document that is not an object
// gives every key its default.
ModelConfig read_model_config(const nlohmann::json& config);

// The most layers, heads and model width a model may declare. Decoding
// allocates a cache per layer and head from these counts, so a value far
// past any real model (6 layers, 8 or 16 heads, 512 or 1024 wide) is refused
// before anything is allocated from it.
inline constexpr std::size_t MAX_DECODER_LAYERS = 64;
inline constexpr std::size_t MAX_ATTENTION_HEADS = 256;
inline constexpr std::size_t MAX_MODEL_WIDTH = 16'384;

// Refuses a configuration that decoding cannot use: "invalid config.json:
// decoder_attention_heads is 0", or "invalid config.json: <key> is <n>, at
// most <limit>".
Status check_model_config(const ModelConfig& config);

// Removes empty precompiled normalizers ({"type": "Precompiled"} with a null
// or absent "precompiled_charsmap"), which the tokenizer cannot build: the
// "normalizer" member itself becomes null when it is one, and such elements
// leave its "normalizers" array otherwise. Nothing else changes.
void patch_tokenizer_normalizer(nlohmann::json& tokenizer);

}  // namespace pagora
