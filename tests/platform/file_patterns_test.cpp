/*
 * Checks that extension_pattern builds a case-insensitive glob after "*.". Each letter becomes a
 * two-case bracket and a leading dot is dropped. Digits and inner dots stay as they are, and "*"
 * is bracketed so it matches only itself.
 */
#include "platform/file_patterns.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(ExtensionPattern, MatchesEveryCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"pdf", "*.[pP][dD][fF]"}, {"PDF", "*.[pP][dD][fF]"}, {".epub", "*.[eE][pP][uU][bB]"},
        {"mp3", "*.[mM][pP]3"},       {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"}, {"a*b", "*.[aA][*][bB]"},
        {"", "*."},
    };
    for (const auto& [extension, pattern] : cases) EXPECT_EQ(extension_pattern(extension), pattern) << extension;
}

}  // namespace
}  // namespace pagora
