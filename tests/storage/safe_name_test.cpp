/*
 * Tests check_safe_name against names it must accept and names it must refuse, and checks that
 * each refusal's text is "invalid name: " followed by the whole name as given.
 */
#include "storage/safe_name.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(CheckSafeName, AcceptsPlainAsciiComponents) {
    // The accepted names reach 127 characters and may hold dots inside or after the first
    // character.
    for (const std::string& name : std::vector<std::string>{"history.json", "a..b", "-", "_x", "Z9", "x.onnx.json", std::string(127, 'a')}) {
        EXPECT_TRUE(check_safe_name(name).ok()) << name;
    }
}

TEST(CheckSafeName, RefusesAnythingElseNamingItExactly) {
    // Refused are empty and 128-character names, leading dots, separators, a colon, non-ASCII
    // bytes, control characters, an embedded NUL, percent escapes and "*".
    const std::string refused[] = {
        "",           std::string(128, 'a'), ".history", "..",      ".",        "a b",      "a/b",
        "a\\b",       "c:",                  "\xC3\xA9", "x\n",     "tab\tname", std::string("nul\0x", 5),
        "../secrets", "%2e%2e",              "a*",       "\xFF",
    };
    for (const std::string& name : refused) {
        Status status = check_safe_name(name);
        ASSERT_FALSE(status.ok()) << name;
        EXPECT_EQ(status.error(), "invalid name: " + name);
    }
}

}  // namespace
}  // namespace pagora
