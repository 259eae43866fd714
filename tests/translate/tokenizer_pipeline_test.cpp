// Whole-pipeline checks of the tokenizer over small hand-written documents.

#include <gtest/gtest.h>

#include "translate/tokenizer/tokenizer.h"

namespace pagora {
namespace {

// A Marian-like document: Unigram pieces, Metaspace, "$A </s>".
constexpr const char* kSmall = R"({
  "version": "1.0", "truncation": null, "padding": null,
  "added_tokens": [
    {"id": 0, "content": "</s>", "single_word": false, "lstrip": false, "rstrip": false, "normalized": false, "special": true},
    {"id": 1, "content": "<unk>", "single_word": false, "lstrip": false, "rstrip": false, "normalized": false, "special": true}
  ],
  "normalizer": null,
  "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": true},
  "post_processor": {"type": "TemplateProcessing",
    "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
    "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
    "special_tokens": {"</s>": {"id": "</s>", "ids": [0], "tokens": ["</s>"]}}},
  "decoder": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": true},
  "model": {"type": "Unigram", "unk_id": 1, "byte_fallback": false,
    "vocab": [["</s>", 0], ["<unk>", 0], ["\u2581", -2], ["a", -3], ["b", -3], ["\u2581ab", -4], ["ab", -2.5]]}
})";

TEST(TokenizerPipeline, EncodesAndDecodesSmallDocument) {
    auto tokenizer = Tokenizer::from_json(kSmall);
    ASSERT_TRUE(tokenizer.ok()) << tokenizer.error();
    auto ids = tokenizer->encode("ab ab xa");
    ASSERT_TRUE(ids.ok()) << ids.error();
    EXPECT_EQ(*ids, (std::vector<int64_t>{5, 5, 2, 1, 3, 0}));
    EXPECT_EQ(tokenizer->decode(*ids), "ab ab a");
}

}  // namespace
}  // namespace pagora
