#pragma once
// What a translation model's config.json says about decoding, and the patch
// its tokenizer.json gets before the tokenizer is built.

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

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

// Removes empty precompiled normalizers ({"type": "Precompiled"} with a null
// or absent "precompiled_charsmap"), which the tokenizer cannot build: the
// "normalizer" member itself becomes null when it is one, and such elements
// leave its "normalizers" array otherwise. Nothing else changes.
void patch_tokenizer_normalizer(nlohmann::json& tokenizer);

}  // namespace pagora
