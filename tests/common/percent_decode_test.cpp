/*
 * Tests percent_decode. Only a % followed by two hex digits, in either case, becomes a byte. An
 * incomplete or invalid escape stays literal and + stays a plus. Decoded / . and NUL are kept like
 * any other byte. In "%%41" the first % is kept and %41 then decodes.
 */
#include "common/percent_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pagora {
namespace {

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"Report", "Report"},       {"caf%C3%A9", "caf\xC3\xA9"}, {"caf%c3%a9", "caf\xC3\xA9"},
        {"100%", "100%"},           {"%", "%"},                   {"%4", "%4"},
        {"%zz%41", "%zzA"},         {"a+b", "a+b"},               {"%2F%2e%2E", "/.."},
        {"%00x", std::string("\0x", 2)}, {"%%41", "%A"},
    };
    for (const auto& [encoded, decoded] : cases) EXPECT_EQ(percent_decode(encoded), decoded) << encoded;
}

}  // namespace
}  // namespace pagora
