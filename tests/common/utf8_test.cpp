/*
 * Tests the UTF-8 routines against shared readings. Each reading gives bytes, the code points they
 * should decode to, and whether they are well formed. So the whole-string decoder, the lossy
 * converter, the validity check and the step-by-step decoder must all agree on every input.
 * Encoding is checked separately at each length boundary and outside the range of scalar values.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include "support/utf8_readings.h"

namespace pagora {
namespace {

TEST(Utf8, EveryReaderReadsTheSameBytesTheSameWay) {
    for (const testing::Utf8Reading& reading : testing::utf8_readings()) {
        EXPECT_EQ(decode_utf8(reading.bytes), reading.code_points) << reading.what;
        // The lossy text must equal the decoded code points encoded again, so it replaces exactly
        // what decode_utf8 replaces.
        EXPECT_EQ(utf8_lossy(reading.bytes), encode_utf8(reading.code_points)) << reading.what;
        EXPECT_EQ(is_valid_utf8(reading.bytes), reading.well_formed) << reading.what;

        // Stepping through the bytes gives the same code points, and the steps
        // cover every byte exactly once.
        std::u32string stepped;
        std::size_t at = 0;
        while (at < reading.bytes.size()) {
            const Utf8Step step = decode_utf8_at(reading.bytes, at);
            // A zero-length step would loop forever; every step must use at least one byte.
            ASSERT_GE(step.length, 1u) << reading.what;
            stepped.push_back(step.code_point);
            at += step.length;
        }
        EXPECT_EQ(at, reading.bytes.size()) << reading.what;
        EXPECT_EQ(stepped, reading.code_points) << reading.what;
    }
}

TEST(Utf8, WellFormedTextComesBackByteForByte) {
    for (const testing::Utf8Reading& reading : testing::utf8_readings()) {
        if (!reading.well_formed) continue;
        // Only well-formed input is expected to come back unchanged; ill-formed bytes come back
        // replaced.
        EXPECT_EQ(encode_utf8(decode_utf8(reading.bytes)), reading.bytes) << reading.what;
        EXPECT_EQ(utf8_lossy(reading.bytes), reading.bytes) << reading.what;
    }
}

TEST(Utf8, AppendWritesOnlyScalarValues) {
    struct Case {
        char32_t code_point;
        std::string bytes;
    };
    // Pairs sit on each side of an encoded-length boundary: 0x7F and 0x80 for one and two bytes,
    // 0x7FF and 0x800 for two and three, 0xFFFF and 0x10000 for three and four. Surrogates and
    // values above 0x10FFFF become the three bytes of U+FFFD.
    const Case cases[] = {
        {U'a', "a"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},    // surrogates are no characters
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},  // above the last code point
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned long>(c.code_point);
    }
    // A NUL code point is written as a single zero byte, not dropped.
    EXPECT_EQ(std::string(1, '\0'), encode_utf8(std::u32string(1, U'\0')));
}

}  // namespace
}  // namespace pagora
