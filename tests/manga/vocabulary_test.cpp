/*
 * Checks that parse_vocabulary splits on line feeds only. A carriage return is cut just before a
 * line feed and kept elsewhere. A final line feed ends the last token without adding an empty one,
 * and malformed UTF-8 becomes U+FFFD.
 */
#include "manga/vocabulary.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(ParseVocabulary, LinesAreTokens) {
    struct Case {
        std::string file;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a\r\nb\n\nc\n", {"a", "b", "", "c"}},
        {"a\nb", {"a", "b"}},
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},
        {"a\r", {"a\r"}},
        {"猫\n\xff\xfe\n\xe7\x8c\n", {"猫", "\uFFFD\uFFFD", "\uFFFD"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_vocabulary(c.file), c.tokens) << c.file;
}

}  // namespace
}  // namespace pagora
