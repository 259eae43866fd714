#include <gtest/gtest.h>

#include <string>

#include "platform/unicode_library.h"
#include "support/wine.h"

namespace pagora {
namespace {

// Wine has no icu.dll: everything that needs it says so in one text, and
// the rest answers as for a code point with no properties.
TEST(IcuDllUnicodeLibrary, WithoutTheDllEveryCallAnswersSafely) {
    if (!testing::running_under_wine()) GTEST_SKIP() << "Windows 10 1903 and later have icu.dll";
    const Status status = unicode::library_status();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().rfind("icu.dll could not be loaded: ", 0), 0u) << status.error();
    EXPECT_FALSE(unicode::has_binary_property(U'A', unicode::Property::alphabetic));
    EXPECT_EQ(unicode::char_type(U'7'), 0);
    EXPECT_EQ(unicode::int_property_value(U'\r', unicode::Property::grapheme_cluster_break), 0);
    char16_t out[4];
    unicode::ErrorCode error = unicode::no_error;
    EXPECT_EQ(unicode::to_lower(out, 4, u"A", 1, error), 0);
    EXPECT_TRUE(unicode::failed(error));
    error = unicode::no_error;
    EXPECT_EQ(unicode::normalize(unicode::NormalForm::nfc, u"e\u0301", 2, out, 4, error), 0);
    EXPECT_TRUE(unicode::failed(error));
}

}  // namespace
}  // namespace pagora
