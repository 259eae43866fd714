/*
 * Reads typed members of tokenizer.json component objects and turns a missing or mistyped member
 * into an error text naming the component and the key. find_member treats a non-object, an absent
 * key and a null value alike. In each of these cases the readers return their fallback and
 * required_member fails.
 */
#include "translate/tokenizer/json_fields.h"

namespace pagora::tokenizer {

namespace {

// ("Strip decoder", "start", "an integer") gives: Strip decoder member "start" must be an integer.
std::string bad_member(std::string_view component, const char* key, const char* kind) {
    return std::string(component) + " member \"" + key + "\" must be " + kind;
}

const nlohmann::json* find_member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    // A null value counts as absent, so {"content": null} takes the fallback.
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

}  // namespace

Result<std::string> component_type(const nlohmann::json& value, std::string_view component) {
    if (!value.is_object()) return fail(std::string(component) + " must be an object");
    auto found = value.find("type");
    // A non-string "type" is reported the same way as a missing one.
    if (found == value.end() || !found->is_string()) return fail(std::string(component) + " has no type");
    return found->get<std::string>();
}

Result<std::string> string_member(const nlohmann::json& object, std::string_view component, const char* key,
                                  std::string fallback) {
    const nlohmann::json* member = find_member(object, key);
    if (member == nullptr) return fallback;
    if (!member->is_string()) return fail(bad_member(component, key, "a string"));
    return member->get<std::string>();
}

Result<bool> bool_member(const nlohmann::json& object, std::string_view component, const char* key, bool fallback) {
    const nlohmann::json* member = find_member(object, key);
    if (member == nullptr) return fallback;
    if (!member->is_boolean()) return fail(bad_member(component, key, "true or false"));
    return member->get<bool>();
}

Result<int64_t> integer_member(const nlohmann::json& object, std::string_view component, const char* key,
                               int64_t fallback) {
    const nlohmann::json* member = find_member(object, key);
    if (member == nullptr) return fallback;
    // An unsigned value past the int64 range is an error here rather than a fallback.
    if (member->is_number_unsigned()) {
        const auto value = member->get<uint64_t>();
        if (value > static_cast<uint64_t>(INT64_MAX)) return fail(bad_member(component, key, "an integer"));
        return static_cast<int64_t>(value);
    }
    // Floats such as 1.5, strings and booleans all fail here.
    if (!member->is_number_integer()) return fail(bad_member(component, key, "an integer"));
    return member->get<int64_t>();
}

Result<const nlohmann::json*> required_member(const nlohmann::json& object, std::string_view component,
                                              const char* key) {
    const nlohmann::json* member = find_member(object, key);
    if (member == nullptr) return fail(std::string(component) + " has no \"" + key + "\"");
    return member;
}

}  // namespace pagora::tokenizer
