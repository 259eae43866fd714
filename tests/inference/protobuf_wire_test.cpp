/*
 * Exercises a protobuf wire-format writer and reader. WireWriter appends encoded fields and hands
 * back the buffer through take(). read_wire_fields splits a buffer into WireField records holding
 * tag, wire type, numeric value, payload and the field's encoded bytes. read_wire_integers
 * collects every value of one field number, whether written as single varints or as a packed
 * length-delimited run. The tests cover round trips, fixed-width fields, a single error text for
 * every malformed input, and mixed packed and unpacked integers.
 */
#include "inference/graph_editing/protobuf_wire.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ProtobufWire, ReadsBackWhatItWrites) {
    WireWriter writer;
    // The values hit varint length limits: 127 fits in one byte, 128 and 300 need two, 1<<35 (36
    // bits) needs six, and ~0 needs all ten.
    const std::uint64_t numbers[] = {0, 1, 127, 128, 300, 1ull << 35, ~0ull};
    for (std::uint64_t number : numbers) writer.varint(3, number);
    writer.text(1, "past_key_values.0.decoder.key");
    // 536870911 is 2^29−1, the largest field number protobuf allows, so its key (29 bits plus 3
    // type bits) takes a five-byte varint.
    writer.bytes(536870911, Bytes{0, 255, 7});
    // An empty string is still written as a field of length zero, so the reader must return it and
    // not skip it.
    writer.text(2, "");
    const Bytes message = writer.take();

    auto fields = read_wire_fields(message);
    ASSERT_TRUE(fields.ok()) << fields.error();
    // Seven varints, then the text, the raw bytes and the empty text, in write order.
    ASSERT_EQ(fields->size(), std::size(numbers) + 3);
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        EXPECT_EQ((*fields)[i].tag, 3u);
        EXPECT_EQ((*fields)[i].type, WireType::varint);
        EXPECT_EQ((*fields)[i].number, numbers[i]);
    }
    const auto& text = (*fields)[std::size(numbers)];
    EXPECT_EQ(text.tag, 1u);
    EXPECT_EQ(text.text(), "past_key_values.0.decoder.key");
    const auto& raw = (*fields)[std::size(numbers) + 1];
    EXPECT_EQ(raw.tag, 536870911u);
    EXPECT_EQ(Bytes(raw.payload.begin(), raw.payload.end()), (Bytes{0, 255, 7}));
    EXPECT_TRUE((*fields)[std::size(numbers) + 2].payload.empty());

    // Fields copied as read give the same bytes.
    WireWriter copy;
    // Writing each field back and getting identical bytes shows that field() reproduces the
    // encoding exactly, varint lengths included.
    for (const WireField& field : *fields) copy.field(field);
    EXPECT_EQ(copy.take(), message);
}

TEST(ProtobufWire, ReadsFixedFields) {
    // Field 1 as fixed64 (a double 1.0), field 2 as fixed32 (a float 1.0).
    const Bytes message = {0x09, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x15, 0, 0, 0x80, 0x3f};
    // Key byte 0x09 is (1<<3)|1, field 1 as fixed64 followed by eight little-endian bytes; 0x15 is
    // (2<<3)|5, field 2 as fixed32 followed by four.
    auto fields = read_wire_fields(message);
    ASSERT_TRUE(fields.ok()) << fields.error();
    ASSERT_EQ(fields->size(), 2u);
    EXPECT_EQ((*fields)[0].type, WireType::fixed64);
    // number holds the little-endian bits as a plain integer, with no conversion to floating
    // point.
    EXPECT_EQ((*fields)[0].number, 0x3ff0000000000000ull);
    EXPECT_EQ((*fields)[1].type, WireType::fixed32);
    EXPECT_EQ((*fields)[1].number, 0x3f800000ull);
    // encoded spans the whole field: one key byte plus four value bytes.
    EXPECT_EQ((*fields)[1].encoded.size(), 5u);
}

TEST(ProtobufWire, RefusesMalformedMessages) {
    // Every case must fail with the same message. They include a continuation bit with nothing
    // after it, an eleven-byte varint, a length running past the end or beyond any size, short
    // fixed fields, group types 3 and 4, the unused type 6, and field number 0.
    const std::pair<const char*, Bytes> cases[] = {
        {"varint cut short", {0x08, 0x80}},
        {"key cut short", {0x80}},
        {"varint over ten bytes", {0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
        {"length past the end", {0x0a, 0x05, 'a', 'b'}},
        {"huge length", {0x0a, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
        {"fixed64 cut short", {0x09, 1, 2, 3}},
        {"fixed32 cut short", {0x0d, 1}},
        {"group start", {0x0b}},
        {"group end", {0x0c}},
        {"wire type 6", {0x0e}},
        {"field number 0", {0x00, 0x01}},
    };
    for (const auto& [label, bytes] : cases) {
        auto fields = read_wire_fields(bytes);
        ASSERT_FALSE(fields.ok()) << label;
        EXPECT_EQ(fields.error(), "malformed protobuf message") << label;
    }
    // An empty buffer is a valid message with no fields.
    EXPECT_TRUE(read_wire_fields(Bytes{}).ok());
}

TEST(ProtobufWire, ReadsRepeatedIntegersPackedOrNot) {
    WireWriter writer;
    writer.varint(1, 2);
    // A packed run: the varints of 58101, 0 and 512 back to back.
    writer.bytes(1, Bytes{0xf5, 0xc5, 0x03, 0x00, 0x80, 0x04});
    // Field 2 lies between the field 1 values and must be skipped without breaking their order.
    writer.varint(2, 9);
    writer.varint(1, 7);
    const Bytes message = writer.take();
    auto fields = read_wire_fields(message);
    ASSERT_TRUE(fields.ok());
    auto values = read_wire_integers(*fields, 1);
    ASSERT_TRUE(values.ok()) << values.error();
    // The values come out in message order, with the packed run expanded in place.
    EXPECT_EQ(*values, (std::vector<std::uint64_t>{2, 58101, 0, 512, 7}));

    WireWriter broken;
    // The outer message is well formed because a length-delimited payload is opaque bytes. Only
    // decoding it as packed varints hits the dangling continuation byte.
    broken.bytes(1, Bytes{0x80});
    const Bytes broken_message = broken.take();
    auto broken_fields = read_wire_fields(broken_message);
    ASSERT_TRUE(broken_fields.ok());
    EXPECT_FALSE(read_wire_integers(*broken_fields, 1).ok());
}

}  // namespace
}  // namespace pagora
