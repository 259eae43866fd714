#include "common/path_text.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(PathText, UnicodeTextRoundTripsThroughAPath) {
    for (const std::string text : {"", "history.json", "caf\xC3\xA9", "\xE6\x9B\xB8 \xF0\x9F\x93\x96.pdf",
                                   "Report 2.pdf", "a/b/c\xC3\xA9"}) {
        EXPECT_EQ(path_to_utf8(path_from_utf8(text)), text) << text;
    }
}

TEST(PathText, APathHoldsTheCharactersNotTheirBytes) {
    // One character: é, then the 📖 (one code point, a surrogate pair in
    // UTF-16); a path made from text read through a code page would hold more.
    const std::filesystem::path accented = path_from_utf8("caf\xC3\xA9");
    const std::filesystem::path emoji = path_from_utf8("\xF0\x9F\x93\x96");
#ifdef _WIN32
    EXPECT_EQ(accented.native(), std::wstring(L"caf\u00E9"));
    EXPECT_EQ(emoji.native(), std::wstring(L"\U0001F4D6"));
#else
    EXPECT_EQ(accented.native(), "caf\xC3\xA9");
    EXPECT_EQ(emoji.native(), "\xF0\x9F\x93\x96");
#endif
    EXPECT_EQ(path_to_utf8(accented / "x"), "caf\xC3\xA9" + std::string(1, static_cast<char>(std::filesystem::path::preferred_separator)) + "x");
}

TEST(PathText, IllFormedTextIsKeptOnLinuxAndReplacedOnWindows) {
    const std::string ill_formed = "bad\xFF";
#ifdef _WIN32
    EXPECT_EQ(path_to_utf8(path_from_utf8(ill_formed)), "bad\xEF\xBF\xBD");
#else
    EXPECT_EQ(path_to_utf8(path_from_utf8(ill_formed)), ill_formed);
#endif
}

}  // namespace
}  // namespace pagora
