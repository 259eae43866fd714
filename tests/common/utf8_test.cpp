#include "common/utf8.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(Utf8, ValidityAndLossyDecoding) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    const Case cases[] = {
        {"", true, ""},
        {"plain | text", true, "plain | text"},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\x96", true, "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\x96"},
        {"\xC3", false, replacement},
        {"a\xFF" "b", false, "a" + replacement + "b"},
        {"\xC0\xAF", false, replacement + replacement},              // overlong
        {"\xED\xA0\x80", false, replacement + replacement + replacement},  // surrogate
        {"\xF4\x90\x80\x80", false, replacement + replacement + replacement + replacement},
        {"\xE6\x97", false, replacement},                            // truncated: one maximal subpart
        {"\xE6\x97" "x", false, replacement + "x"},
        {"\xF0\x9F\x93", false, replacement},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
    }
}

}  // namespace
}  // namespace pagora
