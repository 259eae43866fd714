#pragma once
// A subword tokenizer built from a `tokenizer.json` document.
//
// Covers what the translation models' files use: a Unigram model with Viterbi
// segmentation, added and special tokens, the normalizers, the Metaspace and
// whitespace pre-tokenizers, the template post-processor, the truncation and
// padding settings the file carries, and the token decoders.
//
// A built tokenizer is immutable: `encode` and `decode` may be called from any
// number of threads at once. Copies share the loaded data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora {

class Tokenizer {
public:
    // Builds a tokenizer from the text of a `tokenizer.json` document.
    // Errors: the JSON reader's text for a document that is not JSON; for a
    // component of a kind not supported, "unsupported <component> type: <type>"
    // (component one of "model", "normalizer", "pre-tokenizer",
    // "post-processor", "decoder"); otherwise a text naming the bad field.
    // Without the system's Unicode tables, the text of
    // unicode::library_status (platform/unicode_library.h).
    // The document is parsed with the nesting bound of parse_json_document.
    static Result<Tokenizer> from_json(std::string_view json);
    // The same, from a document already parsed (and so already bounded).
    static Result<Tokenizer> from_document(const nlohmann::json& document);

    // Token ids of `text` (UTF-8), with the post-processor's special tokens
    // around them when `add_special_tokens` is set, truncated and padded as
    // the document asks. An empty text gives the special tokens alone.
    // Errors: "Encountered an unknown token but `unk_id` is missing" when a
    // piece has no token and the model has no unknown id.
    Result<std::vector<int64_t>> encode(std::string_view text, bool add_special_tokens = true) const;
    // As encode, with `leading_ids` in front of the text's own ids, inside
    // the special tokens and counted by the truncation.
    Result<std::vector<int64_t>> encode_after(std::span<const int64_t> leading_ids, std::string_view text,
                                              bool add_special_tokens = true) const;

    // The text of `ids`: ids without a token are dropped, special tokens too
    // when `skip_special_tokens` is set; the decoder joins the tokens (without
    // a decoder they are joined with single spaces).
    std::string decode(std::span<const int64_t> ids, bool skip_special_tokens = true) const;

    // The id of a token (added tokens first, then the model's vocabulary).
    std::optional<int64_t> token_to_id(std::string_view token) const;
    // The token of an id (added tokens first, then the model's vocabulary).
    std::optional<std::string> id_to_token(int64_t id) const;
    // Whether `id` is one of the special added tokens.
    bool is_special_id(int64_t id) const;
    // Number of ids: the model's vocabulary and the added tokens beyond it.
    std::size_t vocab_size() const;

private:
    struct Data;

    explicit Tokenizer(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}

    std::shared_ptr<const Data> m_data;
};

}  // namespace pagora
