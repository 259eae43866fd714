#include "common/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace pagora {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonNesting, CountsArraysAndObjectsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool exceeds;
    };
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
    auto deep = parse_json_document(nested(1'000'000));
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "JSON nested deeper than 64 levels");
    auto deep_objects = parse_json_document(std::string(100'000, '{'));
    ASSERT_FALSE(deep_objects.ok());
    EXPECT_EQ(deep_objects.error(), "JSON nested deeper than 64 levels");

    auto fine = parse_json_document(nested(64));
    ASSERT_TRUE(fine.ok()) << fine.error();
    EXPECT_EQ(fine->dump().size(), 128u);

    auto broken = parse_json_document(std::string_view("{not json"));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().rfind("[json.exception.parse_error", 0), 0u) << broken.error();
}

}  // namespace
}  // namespace pagora
