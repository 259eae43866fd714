#pragma once
// Reading the members of a `tokenizer.json` component with error texts that
// name the component and the member.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace pagora::tokenizer {

// The "type" member of a component object.
Result<std::string> component_type(const nlohmann::json& value, std::string_view component);

// A member of `object`, or `fallback` when it is absent or null.
Result<std::string> string_member(const nlohmann::json& object, std::string_view component, const char* key,
                                  std::string fallback);
Result<bool> bool_member(const nlohmann::json& object, std::string_view component, const char* key, bool fallback);
Result<int64_t> integer_member(const nlohmann::json& object, std::string_view component, const char* key,
                               int64_t fallback);
// A member that must be present.
Result<const nlohmann::json*> required_member(const nlohmann::json& object, std::string_view component,
                                              const char* key);

}  // namespace pagora::tokenizer
