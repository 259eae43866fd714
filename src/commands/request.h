#pragma once
// One page request and its answer, with the helpers that read raw requests
// and JSON arguments.
//
// A request carries a command name, a body (the JSON text of the arguments or
// raw bytes) and the `x-` headers as sent. An answer is a JSON value or raw
// bytes; a failure is the command error text, passed to the page unchanged.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "storage/file_io.h"

namespace pagora {


struct JsonBody {
    std::string text;
};
struct RawBody {
    Bytes bytes;
};

struct Request {
    std::string command;
    std::variant<JsonBody, RawBody> body;
    // Header names and values exactly as received (values may hold any byte).
    std::vector<std::pair<std::string, std::string>> headers;
};

// Answers keep their keys in the order the command wrote them.
using AnswerJson = nlohmann::ordered_json;
// A raw answer is bytes, or a whole regular file, open and not yet read: the
// transport reads that on its way to the page, so that its bytes are never
// held by the program.
using Answer = std::variant<AnswerJson, Bytes, OpenFile>;
using Reply = Result<Answer>;

// The raw body's bytes; a JSON body fails with "expected binary body".
Result<std::span<const std::uint8_t>> raw_body(const Request& request);

// The header's value; names compare without regard to case. Absent, or a value
// holding a byte other than tab or 0x20..0x7E: "missing header <name>".
Result<std::string> header_string(const Request& request, std::string_view name);

// The header read as a decimal unsigned 64-bit number (one optional leading "+").
// Texts: "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", or those of header_string.
Result<std::uint64_t> header_usize(const Request& request, std::string_view name);

// Parses a decimal unsigned 64-bit number with the texts of header_usize.
Result<std::uint64_t> parse_u64(std::string_view text);

// The JSON arguments of a request, read key by key with the dispatcher's texts:
// "command <name> missing required key <key>" and
// "invalid args `<key>` for command `<name>`: <reason>".
class Arguments {
public:
    // Parses the request's JSON body. A raw body or an empty body counts as no
    // arguments, so that every key is missing.
    static Result<Arguments> from(const Request& request);

    Result<std::string> string(std::string_view key) const;
    Result<std::vector<std::string>> strings(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<std::int64_t> integer(std::string_view key) const;
    // Absent or null gives nullopt.
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<std::optional<std::int64_t>> optional_integer(std::string_view key) const;

    const nlohmann::json& json() const { return m_json; }

private:
    Arguments(std::string command, nlohmann::json json)
        : m_command(std::move(command)), m_json(std::move(json)) {}
    Result<const nlohmann::json*> required(std::string_view key) const;
    Failure invalid(std::string_view key, std::string_view reason) const;

    std::string m_command;
    nlohmann::json m_json;
};

// The JSON reader's words for a value that does not have the expected type,
// e.g. `invalid type: string "a", expected a sequence`.
std::string type_mismatch(const nlohmann::json& found, std::string_view expected);

}  // namespace pagora
