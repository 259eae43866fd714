#pragma once
// The "post_processor" of a `tokenizer.json`: a template that places the
// encoded sequence between special tokens, e.g. "$A </s>".

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora::tokenizer {

class TemplateProcessor {
public:
    // From {"type": "TemplateProcessing", "single": [...], "pair": [...],
    // "special_tokens": {...}}; null gives a template of the sequence alone.
    // Errors: "unsupported post-processor type: <type>", "TemplateProcessing
    // has no special token <name>", or a text naming the bad member.
    static Result<TemplateProcessor> from_json(const nlohmann::json& value);

    // `sequence` placed into the single-sequence template.
    std::vector<int64_t> apply(const std::vector<int64_t>& sequence) const;

    // How many ids the single template adds around the sequence.
    std::size_t added_count() const;

private:
    struct Element {
        bool is_sequence = true;
        std::vector<int64_t> ids;
    };
    std::vector<Element> m_single;
};

}  // namespace pagora::tokenizer
