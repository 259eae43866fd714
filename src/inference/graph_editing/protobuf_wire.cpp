/*
 * Decodes a protocol-buffer message into a flat list of fields without a schema, and encodes
 * messages back field by field. read_wire_fields walks the message key by key and records each
 * field's tag, wire type, value or payload, and the span of its whole encoding, so that
 * WireWriter::field can copy an untouched field byte for byte. read_wire_integers gathers a
 * repeated integer field from those fields, whether it was packed or not. WireWriter appends to
 * one growing buffer. Each open must be closed with the offset it returned, because close rewrites
 * the five bytes that open reserved just before that offset.
 */
#include "inference/graph_editing/protobuf_wire.h"

namespace pagora {

namespace {

constexpr const char* kMalformed = "malformed protobuf message";

// Reads a varint at `offset`, moving it past; false when the bytes end first
// or the varint runs over ten bytes.
bool read_varint(std::span<const std::uint8_t> bytes, std::size_t& offset, std::uint64_t& value) {
    value = 0;
    // Ten groups of seven bits cover 64 bits. At the tenth byte the shift is 63, so only that
    // byte's lowest bit is kept, and a tenth byte that still has its continuation bit set fails.
    for (int shift = 0; shift < 64; shift += 7) {
        if (offset >= bytes.size()) return false;
        const std::uint8_t byte = bytes[offset++];
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

bool read_fixed(std::span<const std::uint8_t> bytes, std::size_t& offset, std::size_t size, std::uint64_t& value) {
    // Comparing against what is left, rather than adding size to offset, cannot overflow. Callers
    // pass an offset no larger than the size. The bytes are assembled little-endian: 01 02 00 00
    // gives 0x0201.
    if (bytes.size() - offset < size) return false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    offset += size;
    return true;
}

}  // namespace

Result<std::vector<WireField>> read_wire_fields(std::span<const std::uint8_t> message) {
    std::vector<WireField> fields;
    std::size_t offset = 0;
    while (offset < message.size()) {
        const std::size_t start = offset;
        std::uint64_t key = 0;
        if (!read_varint(message, offset, key)) return fail(kMalformed);
        WireField field;
        field.tag = static_cast<std::uint32_t>(key >> 3);
        // Field numbers run from 1 to 2^29 - 1. A zero tag fails, and so does a number too large
        // for the 32-bit cast to keep.
        if (field.tag == 0 || (key >> 3) > 0x1fffffff) return fail(kMalformed);
        // Wire types 3 and 4 (group start and end), 6 and 7 reach the default case and fail.
        switch (key & 7) {
            case 0:
                field.type = WireType::varint;
                if (!read_varint(message, offset, field.number)) return fail(kMalformed);
                break;
            case 1:
                field.type = WireType::fixed64;
                if (!read_fixed(message, offset, 8, field.number)) return fail(kMalformed);
                break;
            case 2: {
                field.type = WireType::bytes;
                std::uint64_t length = 0;
                // The length is checked against what is left, not added to the offset, so a huge
                // length cannot wrap around.
                if (!read_varint(message, offset, length) || length > message.size() - offset) {
                    return fail(kMalformed);
                }
                field.payload = message.subspan(offset, static_cast<std::size_t>(length));
                offset += static_cast<std::size_t>(length);
                break;
            }
            case 5:
                field.type = WireType::fixed32;
                if (!read_fixed(message, offset, 4, field.number)) return fail(kMalformed);
                break;
            default:
                return fail(kMalformed);
        }
        // The span runs from the key to the end of the value, so a copied field keeps its original
        // encoding exactly.
        field.encoded = message.subspan(start, offset - start);
        fields.push_back(field);
    }
    return fields;
}

Result<std::vector<std::uint64_t>> read_wire_integers(std::span<const WireField> fields, std::uint32_t tag) {
    std::vector<std::uint64_t> values;
    for (const WireField& field : fields) {
        if (field.tag != tag) continue;
        if (field.type == WireType::varint) {
            values.push_back(field.number);
        } else if (field.type == WireType::bytes) {
            std::size_t offset = 0;
            while (offset < field.payload.size()) {
                std::uint64_t value = 0;
                if (!read_varint(field.payload, offset, value)) return fail(kMalformed);
                values.push_back(value);
            }
        } else {
            return fail(kMalformed);
        }
    }
    return values;
}

void WireWriter::raw_varint(std::uint64_t value) {
    // Seven bits go in each byte, lowest group first, with the continuation bit on every byte but
    // the last: 300 becomes AC 02.
    while (value >= 0x80) {
        m_bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    m_bytes.push_back(static_cast<std::uint8_t>(value));
}

void WireWriter::key(std::uint32_t tag, WireType type) {
    raw_varint((static_cast<std::uint64_t>(tag) << 3) | static_cast<std::uint64_t>(type));
}

void WireWriter::varint(std::uint32_t tag, std::uint64_t value) {
    key(tag, WireType::varint);
    raw_varint(value);
}

void WireWriter::bytes(std::uint32_t tag, std::span<const std::uint8_t> payload) {
    key(tag, WireType::bytes);
    raw_varint(payload.size());
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
}

void WireWriter::text(std::uint32_t tag, std::string_view payload) {
    bytes(tag, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

std::size_t WireWriter::open(std::uint32_t tag) {
    key(tag, WireType::bytes);
    // Five bytes hold any length below 2^35. The returned offset marks where the contents begin.
    m_bytes.insert(m_bytes.end(), 5, 0);
    return m_bytes.size();
}

void WireWriter::close(std::size_t opened) {
    // The length is always written as five bytes, with the continuation bit set on the first four
    // even when their groups are zero: a length of 3 becomes 83 80 80 80 00.
    std::uint64_t length = m_bytes.size() - opened;
    for (std::size_t i = opened - 5; i < opened; ++i) {
        m_bytes[i] = static_cast<std::uint8_t>((length & 0x7f) | (i + 1 < opened ? 0x80 : 0));
        length >>= 7;
    }
}

void WireWriter::field(const WireField& field) {
    // The key and value are copied exactly as read, including any unusual varint widths.
    m_bytes.insert(m_bytes.end(), field.encoded.begin(), field.encoded.end());
}

}  // namespace pagora
