/*
 * Checks two readers of a model's JSON files: read_model_config, which turns a parsed config into
 * a ModelConfig, and patch_tokenizer_normalizer, which edits a parsed tokenizer document in place.
 * Each is run over a table of documents and compared with the value expected for each.
 */
#include "translate/model_config.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

using nlohmann::json;

TEST(ReadModelConfig, TakesIntegersThatFitAndDefaultsTheRest) {
    struct Case {
        const char* config;
        ModelConfig expected;
    };
    // Expected values run pad, decoder start, end, layers, heads, model width, position limit; the
    // second case shows that a missing decoder start takes the pad id (58100), and that a key
    // given alone changes only its own field.
    const Case cases[] = {
        {R"({"d_model": 1024, "decoder_attention_heads": 16})", {0, 0, 0, 6, 16, 1024, 512}},
        {R"({"pad_token_id": 58100, "eos_token_id": 0})", {58100, 58100, 0, 6, 8, 512, 512}},
        {R"({"pad_token_id": 5, "decoder_start_token_id": 7, "eos_token_id": 3, "decoder_layers": 2,
             "decoder_attention_heads": 4, "d_model": 64, "max_position_embeddings": 128})",
         {5, 7, 3, 2, 4, 64, 128}},
        {R"({"decoder_layers": 6.0, "decoder_attention_heads": -8, "d_model": "512", "pad_token_id": 1e3})",
         {0, 0, 0, 6, 8, 512, 512}},
        {R"({"pad_token_id": -4, "eos_token_id": 9223372036854775807})", {-4, -4, INT64_MAX, 6, 8, 512, 512}},
        {R"({"pad_token_id": 9223372036854775808, "decoder_start_token_id": null})", {0, 0, 0, 6, 8, 512, 512}},
        {R"([1, 2, 3])", {}},
        {R"("config")", {}},
    };
    for (const Case& c : cases) {
        const ModelConfig read = read_model_config(json::parse(c.config));
        EXPECT_EQ(read.pad_token_id, c.expected.pad_token_id) << c.config;
        EXPECT_EQ(read.decoder_start_token_id, c.expected.decoder_start_token_id) << c.config;
        EXPECT_EQ(read.eos_token_id, c.expected.eos_token_id) << c.config;
        EXPECT_EQ(read.decoder_layers, c.expected.decoder_layers) << c.config;
        EXPECT_EQ(read.decoder_attention_heads, c.expected.decoder_attention_heads) << c.config;
        EXPECT_EQ(read.d_model, c.expected.d_model) << c.config;
        EXPECT_EQ(read.max_position_embeddings, c.expected.max_position_embeddings) << c.config;
    }
}

TEST(PatchTokenizerNormalizer, DropsOnlyEmptyPrecompiledNormalizers) {
    // Only a Precompiled normalizer with a null or missing charsmap goes: at the top it becomes
    // null, inside a Sequence it is taken out of the list. One with a charsmap, other types, a
    // Precompiled type under another key, and a document that is not an object are all left as
    // they are.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"normalizer": {"type": "Precompiled", "precompiled_charsmap": null}, "model": {}})",
         R"({"model":{},"normalizer":null})"},
        {R"({"normalizer": {"type": "Precompiled"}})", R"({"normalizer":null})"},
        {R"({"normalizer": {"type": "Sequence", "normalizers": [{"type": "Precompiled", "precompiled_charsmap": null},
             {"type": "Lowercase"}, {"type": "Precompiled"}]}})",
         R"({"normalizer":{"normalizers":[{"type":"Lowercase"}],"type":"Sequence"}})"},
        {R"({"normalizer": {"type": "Sequence", "normalizers": [{"type": "Precompiled", "precompiled_charsmap": "AAA="},
             {"type": "NFKC"}]}})",
         R"({"normalizer":{"normalizers":[{"precompiled_charsmap":"AAA=","type":"Precompiled"},{"type":"NFKC"}],"type":"Sequence"}})"},
        {R"({"normalizer": {"type": "Precompiled", "precompiled_charsmap": "AAA="}})",
         R"({"normalizer":{"precompiled_charsmap":"AAA=","type":"Precompiled"}})"},
        {R"({"normalizer": null})", R"({"normalizer":null})"},
        {R"({"model": {"type": "Precompiled"}})", R"({"model":{"type":"Precompiled"}})"},
        {R"({"normalizer": {"type": "Lowercase", "normalizers": "not a list"}})",
         R"({"normalizer":{"normalizers":"not a list","type":"Lowercase"}})"},
        {R"([{"type": "Precompiled"}])", R"([{"type":"Precompiled"}])"},
    };
    for (const auto& [document, expected] : cases) {
        json parsed = json::parse(document);
        patch_tokenizer_normalizer(parsed);
        // The expected texts list keys in sorted order, as nlohmann::json keeps the keys of its
        // objects.
        EXPECT_EQ(parsed.dump(), expected) << document;
    }
}

}  // namespace
}  // namespace pagora
