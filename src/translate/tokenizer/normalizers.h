#pragma once
// Text normalizers of a `tokenizer.json` ("normalizer" member).

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora::tokenizer {

class Normalizer {
public:
    virtual ~Normalizer() = default;
    virtual std::string normalize(std::string_view text) const = 0;
};

// The normalizer that a JSON object describes; null gives no normalizer
// (an empty pointer). Errors: "unsupported normalizer type: <type>", or a
// text naming the bad field.
Result<std::unique_ptr<Normalizer>> normalizer_from_json(const nlohmann::json& value);

}  // namespace pagora::tokenizer
