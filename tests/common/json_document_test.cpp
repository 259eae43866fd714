/*
 * Tests the guarded JSON reader. json_nesting_exceeds counts how deep arrays and objects nest
 * while skipping string contents. parse_json_document uses that limit to refuse deep text before
 * parsing, and turns parse errors into sentences naming the file, the line and the character
 * column. text_position maps a byte offset to that line and column.
 */
#include "common/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace pagora {
namespace {

// Gives the requested number of openers, then as many closers: nested(3) is "[[[]]]", depth 3.
std::string nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonNesting, CountsArraysAndObjectsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool exceeds;
    };
    // Depth counts open brackets and braces, and "exceeds" means deeper than the limit: "[]" has
    // depth 1, over a limit of 0. Inside a string a backslash escapes the next character, so after
    // an escaped backslash the quote closes the string. Stray closers stop at zero, so the two
    // later openers reach only depth 2.
    const Case cases[] = {
        {"1", 0, false},
        {"[]", 0, true},
        {"[]", 1, false},
        {"[[1],[2]]", 2, false},
        {R"({"a":{"b":[1]}})", 2, true},
        {R"({"a":{"b":[1]}})", 3, false},
        {R"(["[[[[", "{{{{"])", 1, false},       // brackets inside strings
        {R"(["a\"[[[[", 1])", 1, false},          // an escaped quote does not end the string
        {R"(["a\\", [[1]]])", 2, true},           // an escaped backslash does
        {"]]]][[", 2, false},                       // stray closers do not go below zero
        {nested(64), 64, false},
        {nested(65), 64, true},
    };
    for (const Case& c : cases) EXPECT_EQ(json_nesting_exceeds(c.text, c.limit), c.exceeds) << c.text;
}

TEST(ParseJsonDocument, RefusesDeepDocumentsBeforeParsing) {
    // A million levels: refused at once, without a stack overflow.
    auto deep = parse_json_document(nested(1'000'000), "tokenizer.json");
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "tokenizer.json could not be read: it nests deeper than 64 levels.");
    // Openers that are never closed still pass 64 early, so the nesting check answers instead of
    // an end-of-text error.
    auto deep_objects = parse_json_document(std::string(100'000, '{'), "tokenizer.json");
    ASSERT_FALSE(deep_objects.ok());
    EXPECT_EQ(deep_objects.error(), "tokenizer.json could not be read: it nests deeper than 64 levels.");

    auto fine = parse_json_document(nested(64), "tokenizer.json");
    ASSERT_TRUE(fine.ok()) << fine.error();
    // 64 openers and 64 closers dump back to 128 characters.
    EXPECT_EQ(fine->dump().size(), 128u);
}

TEST(ParseJsonDocument, SaysInItsOwnWordsWhereADamagedFileFails) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Text that stops early is reported as breaking off, including the empty text. Anything else
    // is reported as invalid JSON. In "{} {}" the failure is at column 4, the second brace,
    // because one document must fill the whole text.
    const Case cases[] = {
        {"{not json", "config.json is damaged: it is not valid JSON at line 1, column 3."},
        {"{\n  \"d_model\": 512,\n  \"pad_token_id\": 58100\n  \"eos_token_id\": 0\n}",
         "config.json is damaged: it is not valid JSON at line 4, column 16."},
        // Columns count characters, not bytes.
        {"{\"n\u00e4me\": \"\u00e9t\u00e9\", x}", "config.json is damaged: it is not valid JSON at line 1, column 17."},
        {"{\"name\": \"\xc3\xa9t\xc3\xa9\", x}", "config.json is damaged: it is not valid JSON at line 1, column 17."},
        // A file cut short, as a download broken off would leave it.
        {"{\n  \"d_model\": 5", "config.json is damaged: it breaks off at line 2, column 15, before its end."},
        {"", "config.json is damaged: it breaks off at line 1, column 1, before its end."},
        {"{} {}", "config.json is damaged: it is not valid JSON at line 1, column 4."},
    };
    for (const Case& c : cases) {
        auto parsed = parse_json_document(c.text, "config.json");
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
        // No text from the parser's own exceptions may appear in the message.
        EXPECT_EQ(parsed.error().find("json.exception"), std::string::npos);
    }
}

TEST(TextPosition, CountsLinesAndCharactersFromOne) {
    // Offsets are in bytes, lines and columns count from 1, and an offset past the end gives the
    // position just after the last character.
    EXPECT_EQ(text_position("abc", 0).line, 1u);
    EXPECT_EQ(text_position("abc", 0).column, 1u);
    EXPECT_EQ(text_position("abc", 2).column, 3u);
    EXPECT_EQ(text_position("a\nbc", 3).line, 2u);
    EXPECT_EQ(text_position("a\nbc", 3).column, 2u);
    EXPECT_EQ(text_position("\xc3\xa9x", 2).column, 2u);  // after one two-byte character
    EXPECT_EQ(text_position("ab", 99).column, 3u);         // past the end: the end
}

}  // namespace
}  // namespace pagora
