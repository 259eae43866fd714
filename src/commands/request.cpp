/*
 * Turns page requests into typed values, with the error texts the page receives. Raw bodies and
 * headers are read as sent, with numeric headers going through a strict decimal parser. A JSON
 * body is parsed once into an object that Arguments reads key by key. describe() renders an
 * offending value for the failure text.
 */
#include "commands/request.h"

#include <cmath>
#include <limits>

#include "common/ascii_case.h"

namespace pagora {

namespace {

bool is_visible_header_text(std::string_view value) {
    for (unsigned char c : value) {
        // Tab and printable ASCII pass. Other control bytes, DEL and any byte above 0x7E reject
        // the whole value.
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

std::string describe(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_integer: return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
        // dump() quotes and escapes the string, so "a" is rendered as `string "a"`.
        case nlohmann::json::value_t::string: return "string " + value.dump();
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace

std::string type_mismatch(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

Result<std::span<const std::uint8_t>> raw_body(const Request& request) {
    // The span points into the request's own bytes and stays valid only while the request lives.
    if (const auto* raw = std::get_if<RawBody>(&request.body)) {
        return std::span<const std::uint8_t>(raw->bytes);
    }
    return fail("expected binary body");
}

Result<std::string> header_string(const Request& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (!equal_ignoring_ascii_case(key, name)) continue;
        // The first name that matches decides the result. A value with a non-visible byte reports
        // the header as missing, even if a later duplicate is clean.
        if (!is_visible_header_text(value)) break;
        return value;
    }
    return fail("missing header " + std::string(name));
}

Result<std::uint64_t> parse_u64(std::string_view text) {
    if (text.empty()) return fail("cannot parse integer from empty string");
    std::string_view digits = text;
    // Only one '+' is dropped. "+" alone, "++1" and "-1" then fail as invalid digits.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return fail("invalid digit found in string");
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return fail("invalid digit found in string");
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // The check comes before multiplying. With value 1844674407370955161, digit 5 gives
        // exactly 18446744073709551615, while digit 6 overflows. The loop keeps scanning, so a
        // later non-digit reports an invalid digit rather than an overflow.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    if (overflow) return fail("number too large to fit in target type");
    return value;
}

Result<std::uint64_t> header_usize(const Request& request, std::string_view name) {
    PAGORA_TRY(std::string text, header_string(request, name));
    return parse_u64(text);
}

Result<Arguments> Arguments::from(const Request& request) {
    const auto* body = std::get_if<JsonBody>(&request.body);
    // A raw or empty body gives an empty object, so required keys then report missing rather than
    // a parse error.
    if (body == nullptr || body->text.empty()) {
        return Arguments(request.command, nlohmann::json::object());
    }
    // With exceptions off, a parse error yields a discarded value instead of throwing.
    nlohmann::json parsed = nlohmann::json::parse(body->text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return fail("invalid args for command `" + request.command + "`: the body is not valid JSON");
    }
    // For example, a body `[1]` fails with `invalid type: sequence, expected a map`.
    if (!parsed.is_object()) {
        return fail("invalid args for command `" + request.command + "`: " + type_mismatch(parsed, "a map"));
    }
    return Arguments(request.command, std::move(parsed));
}

Result<const nlohmann::json*> Arguments::required(std::string_view key) const {
    auto found = m_json.find(key);
    if (found == m_json.end()) {
        return fail("command " + m_command + " missing required key " + std::string(key));
    }
    return &*found;
}

Failure Arguments::invalid(std::string_view key, std::string_view reason) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + std::string(reason));
}

Result<std::string> Arguments::string(std::string_view key) const {
    PAGORA_TRY(const nlohmann::json* value, required(key));
    if (!value->is_string()) return invalid(key, type_mismatch(*value, "a string"));
    return value->get<std::string>();
}

Result<std::vector<std::string>> Arguments::strings(std::string_view key) const {
    PAGORA_TRY(const nlohmann::json* value, required(key));
    if (!value->is_array()) return invalid(key, type_mismatch(*value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const auto& item : *value) {
        // A single non-string element fails the whole list, and the text describes that element.
        if (!item.is_string()) return invalid(key, type_mismatch(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<double> Arguments::number(std::string_view key) const {
    PAGORA_TRY(const nlohmann::json* value, required(key));
    // Integers pass as well and are converted to double.
    if (!value->is_number()) return invalid(key, type_mismatch(*value, "f32"));
    return value->get<double>();
}

Result<std::int64_t> Arguments::integer(std::string_view key) const {
    PAGORA_TRY(const nlohmann::json* value, required(key));
    // A float such as 1.0 fails as a type mismatch, even when it is whole.
    if (value->is_number_integer()) return value->get<std::int64_t>();
    // The JSON parser stores non-negative integers as unsigned, so most positive values arrive
    // here. 9223372036854775808 fails as an invalid value.
    if (value->is_number_unsigned()) {
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return invalid(key, "invalid value: " + describe(*value) + ", expected i64");
        }
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    }
    return invalid(key, type_mismatch(*value, "i64"));
}

Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
    auto found = m_json.find(key);
    // Null counts as absent. Any other non-string value fails.
    if (found == m_json.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return invalid(key, type_mismatch(*found, "a string"));
    return std::optional<std::string>(found->get<std::string>());
}

Result<std::optional<std::int64_t>> Arguments::optional_integer(std::string_view key) const {
    auto found = m_json.find(key);
    if (found == m_json.end() || found->is_null()) return std::optional<std::int64_t>();
    // Delegates to integer(), which looks up the key again, to share its range checks and texts.
    PAGORA_TRY(std::int64_t value, integer(key));
    return std::optional<std::int64_t>(value);
}

}  // namespace pagora
