#pragma once
// Decoders of a `tokenizer.json` ("decoder" member): they turn the tokens of
// a list of ids back into text.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora::tokenizer {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Rewrites the tokens in place; the text is their concatenation.
    virtual void decode_chain(std::vector<std::string>& tokens) const = 0;
};

// The decoder that a JSON object describes; null gives none (an empty
// pointer). Errors: "unsupported decoder type: <type>", or a text naming the
// bad field.
Result<std::unique_ptr<Decoder>> decoder_from_json(const nlohmann::json& value);

}  // namespace pagora::tokenizer
