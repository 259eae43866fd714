#pragma once
// Pre-tokenizers of a `tokenizer.json` ("pre_tokenizer" member): they cut a
// normalised piece of text into the words that the model segments.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora::tokenizer {

struct Split {
    std::string text;
    // Whether the split begins where the input text begins (a Metaspace
    // pre-tokenizer with the "first" scheme marks only that one).
    bool at_origin = false;
};

class PreTokenizer {
public:
    virtual ~PreTokenizer() = default;
    // Appends the splits of `piece` to `out`; empty splits are left out.
    virtual void split(const Split& piece, std::vector<Split>& out) const = 0;
};

// The pre-tokenizer that a JSON object describes; null gives none (an empty
// pointer). Errors: "unsupported pre-tokenizer type: <type>", or a text naming
// the bad field.
Result<std::unique_ptr<PreTokenizer>> pre_tokenizer_from_json(const nlohmann::json& value);

enum class PrependScheme { always, first, never };

// Reads the Metaspace settings shared by the pre-tokenizer and the decoder:
// "replacement" (one character), "prepend_scheme" or the older
// "add_prefix_space", and "split".
struct MetaspaceSettings {
    std::string replacement = "\u2581";
    PrependScheme prepend_scheme = PrependScheme::always;
    bool split = true;
};
Result<MetaspaceSettings> metaspace_settings_from_json(const nlohmann::json& value, std::string_view component);

}  // namespace pagora::tokenizer
