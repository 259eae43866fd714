/*
 * Tests turning a header value into a book file name. sanitize_file_name replaces unsafe
 * characters with '-'. book_name_from_header first percent-decodes and turns bad bytes into
 * U+FFFD, then sanitizes, trims and falls back to "Book" when nothing is left.
 * numbered_book_file_name adds an optional number and ".pdf" within a byte limit, cutting only
 * between characters.
 */
#include "files/book_name.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(SanitizeFileName, ReplacesSeparatorsReservedAndControlCharacters) {
    // Separators, the characters Windows reserves, ASCII controls, DEL and C1 controls each become
    // one '-'. Other non-ASCII text, including the no-break space, is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j"},
        {"\ttab", "-tab"},
        {std::string("nul\0end", 7), "nul-end"},
        {"del\x7F" "c1\xC2\x85" "c1end\xC2\x9F", "del-c1-c1end-"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
    };
    for (const auto& [name, clean] : cases) EXPECT_EQ(sanitize_file_name(name), clean) << name;
}

TEST(BookNameFromHeader, FollowsTheWholeChainOfRules) {
    // Decoding comes first, so encoded slashes and NUL are replaced like literal ones. The cases
    // show whitespace, Unicode spaces included, trimmed from the ends before dots: ". Word ."
    // keeps its inner spaces, and " . " ends up empty and becomes Book.
    const std::pair<std::string, std::string> cases[] = {
        {"Report", "Report"},
        {"caf%C3%A9", "caf\xC3\xA9"},
        {"100%", "100%"},
        {"%20%20.%20.%20", "Book"},
        {"", "Book"},
        {"..", "Book"},
        {"%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", "-..-etc-passwd"},
        {"%20.%20", "Book"},
        {"a%2Fb%3Ac%22d%3F", "a-b-c-d-"},
        {"%09Tabbed", "-Tabbed"},
        {".%20Word%20.", " Word "},
        {"%E2%80%83Em%20space%E3%80%80", "Em space"},
        {"bad%FFbyte%C3", "bad\xEF\xBF\xBD" "byte\xEF\xBF\xBD"},
        {"Report...", "Report"},
        {"%00", "-"},
        {"a+b", "a+b"},
    };
    for (const auto& [header, name] : cases) EXPECT_EQ(book_name_from_header(header), name) << header;
}

TEST(NumberedBookFileName, NumbersFromTwoAndCutsOnCharacterBoundaries) {
    // Number 1 adds no suffix; from 2 on, " N" goes before ".pdf". The limit covers the whole name
    // in bytes: 255 leaves 251 for the stem, or 248 beside " 12".
    EXPECT_EQ(numbered_book_file_name("Report", 1, 255), "Report.pdf");
    EXPECT_EQ(numbered_book_file_name("Report", 2, 255), "Report 2.pdf");
    EXPECT_EQ(numbered_book_file_name("Report", 10, 255), "Report 10.pdf");
    EXPECT_EQ(numbered_book_file_name(std::string(300, 'x'), 1, 255), std::string(251, 'x') + ".pdf");
    EXPECT_EQ(numbered_book_file_name(std::string(300, 'x'), 12, 255), std::string(248, 'x') + " 12.pdf");
    // 100 three-byte characters: 251 bytes of room hold 83 whole ones.
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\xE6\x97\xA5";
    EXPECT_EQ(numbered_book_file_name(wide, 1, 255), wide.substr(0, 249) + ".pdf");
    // A limit of 9 leaves 5 bytes for the stem: room for one four-byte character but not two.
    EXPECT_EQ(numbered_book_file_name("\xF0\x9F\x93\x96\xF0\x9F\x93\x96", 1, 9), "\xF0\x9F\x93\x96.pdf");
}

}  // namespace
}  // namespace pagora
