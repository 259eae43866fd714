/*
 * Tests the request helpers. header_usize and header_string read a header by name, raw_body gives
 * the binary body, and Arguments reads typed keys from a JSON body. Each helper returns either a
 * value or an error text, and the tests pin those texts word for word.
 */
#include "commands/request.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

// A request carrying one header and an empty raw body.
Request with_header(std::string name, std::string value) {
    return Request{"manga_detect", RawBody{}, {{std::move(name), std::move(value)}}};
}

TEST(HeaderUsize, ReadsDecimalNumbersWithTheStandardTexts) {
    struct Case {
        std::string value;
        std::string expected;  // the number, or the error text
    };
    // A single leading + is accepted and leading zeros are dropped. 18446744073709551615 is the
    // largest value that fits; one more, or a longer run of digits, is too large. The last case
    // shows an invalid character reported over overflow: its 20 nines alone would overflow, but
    // the x wins.
    const Case cases[] = {
        {"640", "640"},
        {"+640", "640"},
        {"0", "0"},
        {"007", "7"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "number too large to fit in target type"},
        {"99999999999999999999999", "number too large to fit in target type"},
        {"", "cannot parse integer from empty string"},
        {"+", "invalid digit found in string"},
        {"-1", "invalid digit found in string"},
        {"640 ", "invalid digit found in string"},
        {" 640", "invalid digit found in string"},
        {"++1", "invalid digit found in string"},
        {"1e3", "invalid digit found in string"},
        {"99999999999999999999x", "invalid digit found in string"},
    };
    for (const auto& c : cases) {
        auto parsed = header_usize(with_header("x-width", c.value), "x-width");
        // Prints either the number or the error, so one expected string covers both outcomes.
        const std::string got = parsed ? std::to_string(*parsed) : parsed.error();
        EXPECT_EQ(got, c.expected) << "value '" << c.value << "'";
    }
}

TEST(HeaderString, ComparesNamesWithoutCaseAndRefusesInvisibleBytes) {
    // Names match in any ASCII case, and values may hold tabs, spaces and printable ASCII. A
    // non-ASCII byte, DEL or a newline makes the header count as missing, with no separate error
    // text, and header_usize refuses such a value the same way.
    EXPECT_EQ(*header_string(with_header("X-Name", "Book.pdf"), "x-name"), "Book.pdf");
    EXPECT_EQ(*header_string(with_header("x-name", ""), "x-name"), "");
    EXPECT_EQ(*header_string(with_header("x-name", "a\tb ~"), "x-name"), "a\tb ~");
    EXPECT_EQ(header_string(with_header("x-name", "caf\xC3\xA9"), "x-name").error(), "missing header x-name");
    EXPECT_EQ(header_string(with_header("x-name", "a\x7F"), "x-name").error(), "missing header x-name");
    EXPECT_EQ(header_string(with_header("x-name", "a\nb"), "x-name").error(), "missing header x-name");
    EXPECT_EQ(header_string(with_header("x-id", "1"), "x-name").error(), "missing header x-name");
    EXPECT_EQ(header_usize(with_header("x-height", "\xFF"), "x-height").error(), "missing header x-height");
}

// A JSON body is refused rather than handed out as bytes.
TEST(RawBody, RefusesJsonBodies) {
    Request raw{"cover_write", RawBody{Bytes{1, 2, 3}}, {}};
    ASSERT_TRUE(raw_body(raw));
    EXPECT_EQ(raw_body(raw)->size(), 3u);
    Request json{"cover_write", JsonBody{"{}"}, {}};
    EXPECT_EQ(raw_body(json).error(), "expected binary body");
}

// Missing keys, wrong types and wrong element types each get their own text naming both the key
// and the command. Unknown keys such as "other" are ignored.
TEST(Arguments, DecodesKeysWithTheDispatcherTexts) {
    auto args = [](std::string command, std::string body) {
        return *Arguments::from(Request{std::move(command), JsonBody{std::move(body)}, {}});
    };
    EXPECT_EQ(args("store_read", "{}").string("name").error(), "command store_read missing required key name");
    EXPECT_EQ(args("files_exist", R"({"paths":"a"})").strings("paths").error(),
              "invalid args `paths` for command `files_exist`: invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(args("files_exist", R"({"paths":["a",1]})").strings("paths").error(),
              "invalid args `paths` for command `files_exist`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(*args("store_read", R"({"name":"history.json","other":1})").string("name"), "history.json");
    // An absent key and a null both give an empty optional, but a wrong type is still an error.
    EXPECT_FALSE(args("translate_texts", "{}").optional_string("prefix")->has_value());
    EXPECT_FALSE(args("translate_texts", R"({"prefix":null})").optional_string("prefix")->has_value());
    EXPECT_EQ(args("translate_texts", R"({"prefix":3})").optional_string("prefix").error(),
              "invalid args `prefix` for command `translate_texts`: invalid type: integer `3`, expected a string");
    // The result holds an optional, hence the double dereference.
    EXPECT_EQ(**args("piper_speak", R"({"speaker":2})").optional_integer("speaker"), 2);
    EXPECT_EQ(*args("piper_speak", R"({"speed":1.5})").number("speed"), 1.5);
    // A raw body carries no JSON arguments: every key is missing.
    auto raw = *Arguments::from(Request{"store_read", RawBody{}, {}});
    EXPECT_EQ(raw.string("name").error(), "command store_read missing required key name");
}

}  // namespace
}  // namespace pagora
