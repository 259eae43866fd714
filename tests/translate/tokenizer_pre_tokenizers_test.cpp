// Pre-tokenizers read from their JSON form; expected splits were checked with
// the reference library.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "translate/tokenizer/pre_tokenizers.h"
#include "support/unicode_tables.h"

namespace pagora::tokenizer {
namespace {

// Checks pre-tokenizers loaded by pre_tokenizer_from_json through the text pieces they produce,
// and checks exact load errors. split_texts loads one JSON description and feeds the whole input
// as a single Split with its at_origin flag. It returns the texts of the resulting splits, or an
// empty list when loading fails or yields no pre-tokenizer. at_origin tells Metaspace whether the
// piece starts the text; it decides the marking under "first" but not under "always". The
// constants cover the three prepend schemes, split switched off, and the add_prefix_space form.
std::vector<std::string> split_texts(const char* json, const char* input, bool at_origin = true) {
    auto pre_tokenizer = pre_tokenizer_from_json(nlohmann::json::parse(json));
    EXPECT_TRUE(pre_tokenizer.ok()) << json << ": " << (pre_tokenizer.ok() ? "" : pre_tokenizer.error());
    if (!pre_tokenizer.ok() || !*pre_tokenizer) return {};
    std::vector<Split> splits;
    (*pre_tokenizer)->split(Split{input, at_origin}, splits);
    std::vector<std::string> texts;
    for (const auto& split : splits) texts.push_back(split.text);
    return texts;
}

constexpr const char* kAlways = R"({"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": true})";
constexpr const char* kFirst = R"({"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "first", "split": true})";
constexpr const char* kNever = R"({"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "never", "split": true})";
constexpr const char* kNoSplit = R"({"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": false})";
constexpr const char* kLegacy = R"({"type": "Metaspace", "replacement": "\u2581", "add_prefix_space": false})";

TEST(PreTokenizers, MetaspaceMarksSpacesAndSplitsBeforeThem) {
    struct Case {
        const char* json;
        const char* input;
        bool at_origin;
        std::vector<std::string> splits;
    };
    // Each space is replaced by ▁ and a new piece starts before it, so "a  b " gives ▁a, a lone ▁,
    // ▁b and a trailing ▁. A leading space or an existing ▁ is not doubled. With split false
    // everything stays one piece, and add_prefix_space false acts like "never".
    const Case cases[] = {
        {kAlways, "ab ab", true, {"\u2581ab", "\u2581ab"}},
        {kAlways, "a  b ", true, {"\u2581a", "\u2581", "\u2581b", "\u2581"}},
        {kAlways, " ab", true, {"\u2581ab"}},
        {kAlways, "\u2581ab", true, {"\u2581ab"}},
        {kAlways, "ab", false, {"\u2581ab"}},
        {kAlways, "", true, {}},
        {kFirst, "ab ab", true, {"\u2581ab", "\u2581ab"}},
        {kFirst, "ab ab", false, {"ab", "\u2581ab"}},
        {kNever, "ab ab", true, {"ab", "\u2581ab"}},
        {kNever, " ab", true, {"\u2581ab"}},
        {kNoSplit, "ab  c", true, {"\u2581ab\u2581\u2581c"}},
        {kLegacy, "ab ab", true, {"ab", "\u2581ab"}},
        {R"({"type": "Metaspace", "replacement": "_", "prepend_scheme": "always"})", "a b", true, {"_a", "_b"}},
    };
    for (const auto& [json, input, at_origin, splits] : cases) {
        EXPECT_EQ(split_texts(json, input, at_origin), splits) << json << " on \"" << input << "\"";
    }
}

TEST(PreTokenizers, WhitespaceRulesSplitWords) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    // WhitespaceSplit cuts only at whitespace and counts U+00A0 as whitespace. Whitespace also
    // separates runs of punctuation from word characters, keeping _ inside words and splitting 3.5
    // into three pieces.
    EXPECT_EQ(split_texts(R"({"type": "WhitespaceSplit"})", " ab\tc  a\u00a0b "),
              (std::vector<std::string>{"ab", "c", "a", "b"}));
    EXPECT_EQ(split_texts(R"({"type": "Whitespace"})", "a_b, c!!  d\u00a0e 3.5 \u00e9"),
              (std::vector<std::string>{"a_b", ",", "c", "!!", "d", "e", "3", ".", "5", "\u00e9"}));
    // Metaspace runs on each piece that WhitespaceSplit made. Only the first piece is at the
    // origin, so "first" marks "one" and not "two".
    EXPECT_EQ(split_texts(R"({"type": "Sequence", "pretokenizers": [{"type": "WhitespaceSplit"}, )"
                          R"({"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "first"}]})",
                          "one two"),
              (std::vector<std::string>{"\u2581one", "two"}));
}

TEST(PreTokenizers, BadDocumentsNameTheProblem) {
    struct Bad {
        const char* json;
        const char* error;
    };
    // The replacement must be exactly one character, and an unknown prepend_scheme is refused.
    const Bad cases[] = {
        {R"({"type": "ByteLevel"})", "unsupported pre-tokenizer type: ByteLevel"},
        {R"({"type": "Metaspace", "replacement": "ab"})", "Metaspace pre-tokenizer member \"replacement\" must be one character"},
        {R"({"type": "Metaspace", "prepend_scheme": "sometimes"})",
         "Metaspace pre-tokenizer prepend_scheme must be \"always\", \"first\" or \"never\""},
        {R"({"type": "Sequence"})", "Sequence pre-tokenizer has no \"pretokenizers\""},
    };
    for (const auto& [json, error] : cases) {
        auto pre_tokenizer = pre_tokenizer_from_json(nlohmann::json::parse(json));
        ASSERT_FALSE(pre_tokenizer.ok()) << json;
        EXPECT_EQ(pre_tokenizer.error(), error) << json;
    }
}

}  // namespace
}  // namespace pagora::tokenizer
