#pragma once
// The protocol-buffer wire format, as far as model files need it: a message
// read as its list of fields without a schema, and written back field by
// field. Fields that are not rewritten travel as their original bytes, so a
// message read and written again keeps everything it held.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace pagora {

enum class WireType : std::uint8_t { varint = 0, fixed64 = 1, bytes = 2, fixed32 = 5 };

// One field of a message. `encoded` is the whole field (key included) as it
// stands in the message; `payload` is a bytes field's content, and `number`
// a varint field's value (fixed fields have it too, zero-extended).
struct WireField {
    std::uint32_t tag = 0;
    WireType type = WireType::varint;
    std::uint64_t number = 0;
    std::span<const std::uint8_t> payload;
    std::span<const std::uint8_t> encoded;

    std::string_view text() const {
        return {reinterpret_cast<const char*>(payload.data()), payload.size()};
    }
};

// The fields of a message in the order they stand, over the message's bytes
// (which must outlive them). Fails with "malformed protobuf message" on a
// truncated field, a group or an unknown wire type.
Result<std::vector<WireField>> read_wire_fields(std::span<const std::uint8_t> message);

// The values of a repeated integer field, packed or not, in order. Fails as
// read_wire_fields on a truncated packed run.
Result<std::vector<std::uint64_t>> read_wire_integers(std::span<const WireField> fields, std::uint32_t tag);

// Writes a message field by field.
class WireWriter {
public:
    void varint(std::uint32_t tag, std::uint64_t value);
    void bytes(std::uint32_t tag, std::span<const std::uint8_t> payload);
    void text(std::uint32_t tag, std::string_view payload);
    // A field copied as it was read.
    void field(const WireField& field);
    // A message field written in place: open() writes the key and room for
    // the length, close() fills the length in once the contents are written
    // (as a five-byte varint, which readers take like any other), so nested
    // messages need no copies of their own.
    std::size_t open(std::uint32_t tag);
    void close(std::size_t opened);
    void reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
    // Fields already encoded.
    void raw(std::span<const std::uint8_t> fields) { m_bytes.insert(m_bytes.end(), fields.begin(), fields.end()); }

    const std::vector<std::uint8_t>& data() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    void key(std::uint32_t tag, WireType type);
    void raw_varint(std::uint64_t value);

    std::vector<std::uint8_t> m_bytes;
};

}  // namespace pagora
