/*
 * Tests the unicode wrappers against the loaded Unicode tables and skips when those tables are
 * missing. It covers binary properties, general categories, grapheme cluster break values,
 * lowercasing and the four normal forms. The text calls take UTF-16 buffers with sizes in code
 * units and an error code the caller resets before each call. When the output does not fit, they
 * answer the length it needs.
 */
#include "platform/unicode_library.h"

#include <gtest/gtest.h>

#include <string>

#include "support/unicode_tables.h"

namespace pagora {
namespace {

using unicode::Property;

TEST(UnicodeLibrary, AnswersPropertiesAndCategories) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    // Lookups are checked only after the library reports that it loaded.
    ASSERT_TRUE(unicode::library_status().ok());
    struct Case {
        char32_t code_point;
        Property property;
        bool holds;
    };
    // The cases pair each property with one code point where it holds and, for most properties,
    // one where it does not, including code points outside ASCII and beyond the 16-bit range.
    const Case binary[] = {
        {U'A', Property::alphabetic, true},          {U'\u00E9', Property::alphabetic, true},
        {U'5', Property::alphabetic, false},         {U'\u3000', Property::white_space, true},
        {U'\u00A0', Property::white_space, true},    {U'x', Property::white_space, false},
        {U'\u200D', Property::join_control, true},   {U'\u0130', Property::changes_when_lowercased, true},
        {U'a', Property::changes_when_lowercased, false}, {U'\U0001F600', Property::extended_pictographic, true},
        {U'a', Property::extended_pictographic, false},
    };
    // The code point is printed in hex so a failing case can be found.
    for (const Case& c : binary) {
        EXPECT_EQ(unicode::has_binary_property(c.code_point, c.property), c.holds)
            << std::hex << static_cast<unsigned>(c.code_point);
    }
    EXPECT_EQ(unicode::char_type(U'7'), unicode::category::decimal_digit_number);
    EXPECT_EQ(unicode::char_type(U'\u2163'), unicode::category::letter_number);
    EXPECT_EQ(unicode::char_type(U'\u00B2'), unicode::category::other_number);
    EXPECT_EQ(unicode::char_type(U'\u0301'), unicode::category::non_spacing_mark);
    EXPECT_EQ(unicode::char_type(U'_'), unicode::category::connector_punctuation);
    // Grapheme cluster break is an enumerated property, so it is read as an integer and compared
    // with the grapheme_break constants.
    const auto cluster = [](char32_t code_point) {
        return unicode::int_property_value(code_point, Property::grapheme_cluster_break);
    };
    EXPECT_EQ(cluster(U'\r'), unicode::grapheme_break::cr);
    EXPECT_EQ(cluster(U'\n'), unicode::grapheme_break::lf);
    EXPECT_EQ(cluster(U'\u0301'), unicode::grapheme_break::extend);
    EXPECT_EQ(cluster(U'\u1100'), unicode::grapheme_break::l);
    EXPECT_EQ(cluster(U'\uAC00'), unicode::grapheme_break::lv);
    EXPECT_EQ(cluster(U'\U0001F1E6'), unicode::grapheme_break::regional_indicator);
    EXPECT_EQ(cluster(U'\u200D'), unicode::grapheme_break::zwj);
}

TEST(UnicodeLibrary, LowersAndNormalizesText) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    char16_t out[8];
    unicode::ErrorCode error = unicode::no_error;
    // The dotted capital I lowers to two code units: i and the combining dot.
    const std::u16string dotted = u"\u0130";
    // The source length is 1 code unit; the return value is the number of code units written to
    // out.
    std::int32_t size = unicode::to_lower(out, 8, dotted.data(), 1, error);
    ASSERT_FALSE(unicode::failed(error));
    EXPECT_EQ(std::u16string(out, static_cast<std::size_t>(size)), u"i\u0307");

    struct Case {
        unicode::NormalForm form;
        std::u16string source;
        std::u16string normalized;
    };
    const Case cases[] = {
        {unicode::NormalForm::nfc, u"e\u0301", u"\u00E9"},
        {unicode::NormalForm::nfd, u"\u00E9", u"e\u0301"},
        {unicode::NormalForm::nfkc, u"\uFB01", u"fi"},
        {unicode::NormalForm::nfkd, u"\u00BD", u"1\u20442"},
    };
    for (const Case& c : cases) {
        // Each call starts from no_error, so one case's result cannot carry into the next.
        error = unicode::no_error;
        size = unicode::normalize(c.form, c.source.data(), static_cast<std::int32_t>(c.source.size()), out, 8, error);
        ASSERT_FALSE(unicode::failed(error));
        EXPECT_EQ(std::u16string(out, static_cast<std::size_t>(size)), c.normalized);
    }
    // A result longer than the room asks for more.
    error = unicode::no_error;
    // The result needs 18 code units, more than the 8 in out. The call reports buffer_overflow and
    // answers the length needed, so a caller can grow the buffer and retry.
    size = unicode::normalize(unicode::NormalForm::nfkd, u"\uFDFA", 1, out, 8, error);
    EXPECT_EQ(error, unicode::buffer_overflow);
    EXPECT_EQ(size, 18);
}

}  // namespace
}  // namespace pagora
