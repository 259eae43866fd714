#pragma once
// Target-language tags of the models that translate into several languages
// (">>es<<", ">>pt_BR<<", ">>pol<<"), which the text to translate starts with.
//
// In the models' tokenizer.json the tags are ordinary vocabulary entries, not
// added tokens, so the pre-tokenizer would cut a tag into pieces and the model
// would not see which language to answer in. Like Marian's own tokenizer, the
// leading tag is split off and given its vocabulary id directly.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "translate/tokenizer/tokenizer.h"

namespace pagora {

struct LeadingTag {
    std::string_view tag;   // ">>xx<<"
    std::string_view rest;  // the text after it, white space at its start dropped
};

// The tag a text starts with: ">>", a name without white space, "<<". None
// for a text that does not start so.
std::optional<LeadingTag> split_leading_tag(std::string_view text);

// The ids of a text to translate, with the special tokens: a leading tag's
// vocabulary id followed by the ids of the rest, or the text's ids when it
// has no tag. Errors: "the model has no target language tag >>xx<<" for a tag
// outside the vocabulary; the tokenizer's own.
Result<std::vector<std::int64_t>> encode_source_text(const Tokenizer& tokenizer, std::string_view text);

}  // namespace pagora
