/*
 * Tests the ASCII case helpers. Only A to Z and a to z change or compare as letters. Every other
 * byte stays as it is, including UTF-8 sequences, NUL and the punctuation on either side of the
 * letter ranges.
 */
#include "common/ascii_case.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pagora {
namespace {

TEST(AsciiCase, FoldsOnlyTheLettersAToZ) {
    const std::pair<std::string, std::string> cases[] = {
        {"HTTPS", "https"},
        {"Content-Type", "content-type"},
        {"Book.PDF", "book.pdf"},
        // The bytes beside the letters: @ [ ` { and the digits.
        {"@AZ[`az{09", "@az[`az{09"},
        // UTF-8 letters keep their bytes: É, Ä, and a lone high byte.
        {"\xC3\x89t\xC3\x84", "\xC3\x89t\xC3\x84"},
        {std::string("\xC0\xFF\0A", 4), std::string("\xC0\xFF\0a", 4)},
        {"", ""},
    };
    for (const auto& [text, lower] : cases) EXPECT_EQ(ascii_lowercase(text), lower) << text;
    EXPECT_EQ(ascii_upper('a'), 'A');
    EXPECT_EQ(ascii_upper('{'), '{');
    EXPECT_TRUE(is_ascii_letter('q'));
    EXPECT_FALSE(is_ascii_letter('\xC3'));
}

TEST(AsciiCase, ComparesAndMatchesPrefixes) {
    EXPECT_TRUE(equal_ignoring_ascii_case("Pagora-Key", "pagora-KEY"));
    EXPECT_FALSE(equal_ignoring_ascii_case("Pagora-Key", "Pagora-Key "));
    // These differ in a byte above 127, which is never folded, so they stay unequal.
    EXPECT_FALSE(equal_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
    // [ and { are 32 apart, just like A and a, but they are not letters, so they do not match.
    EXPECT_FALSE(equal_ignoring_ascii_case("[", "{"));

    EXPECT_TRUE(starts_with_ignoring_ascii_case("<!DOCTYPE html>", "<!doctype html"));
    // Every text starts with the empty prefix; a prefix longer than the text never matches.
    EXPECT_TRUE(starts_with_ignoring_ascii_case("abc", ""));
    EXPECT_FALSE(starts_with_ignoring_ascii_case("<htm", "<html"));
    EXPECT_FALSE(starts_with_ignoring_ascii_case("<body>", "<html"));
}

}  // namespace
}  // namespace pagora
