// Normalizers read from their JSON form; expected texts were checked with the
// reference library.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/utf8.h"
#include "support/utf8_readings.h"
#include "translate/tokenizer/normalizers.h"
#include "translate/tokenizer/precompiled_charsmap.h"
#include "support/unicode_tables.h"

namespace pagora::tokenizer {
namespace {

// Checks that normalizers built by normalizer_from_json from their JSON form turn sample inputs
// into exact outputs, and that bad documents fail with exact messages. It also checks the base64
// reader and PrecompiledCharsmap at their edges. Each table case is parsed with nlohmann::json and
// loaded, and the result must be ok and must hold a normalizer before normalize runs on the input.
// A JSON null loads successfully but holds no normalizer at all, so callers must test the pointer
// before using it. Each failure message prints the JSON, and the input where there is one, so a
// broken case names itself.
struct Case {
    const char* normalizer;
    const char* input;
    const char* output;
};

// Worked cases: String "bb" on "bbbbb" matches left to right without overlap (bb, bb, b), giving
// "ccb". The Regex "x*" finds only empty spans in "ab", and those insert nothing. The second
// Sequence turns "  aaab" into "  bb" with a+, strips the left spaces to get "bb", then replaces
// that with "c".
TEST(Normalizers, RewriteTextAsTheirDocumentSays) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    // Strip treats U+3000 and U+00A0 as whitespace but not U+200B. Lowercase maps U+0130 to i plus
    // U+0307 and keeps a word-final capital sigma as plain U+03C3. NFKC folds compatibility forms
    // such as the fi ligature, the circled one and the full-width a.
    const Case cases[] = {
        {R"({"type": "Replace", "pattern": {"String": "bb"}, "content": "c"})", "bbbbb", "ccb"},
        {R"({"type": "Replace", "pattern": {"String": "."}, "content": ""})", "a.b.c", "abc"},
        {R"({"type": "Replace", "pattern": {"Regex": " {2,}"}, "content": " "})", "a  b   c d", "a b c d"},
        {R"({"type": "Replace", "pattern": {"Regex": "x*"}, "content": "-"})", "ab", "ab"},
        {R"({"type": "Replace", "pattern": {"Regex": "[\u00e0-\u00ff]+"}, "content": "?"})", "caf\u00e9s \u00e0\u00e9", "caf?s ?"},
        {R"({"type": "Strip", "strip_left": true, "strip_right": true})", "\u3000 a b \u00a0", "a b"},
        {R"({"type": "Strip", "strip_left": false, "strip_right": true})", "  a  ", "  a"},
        {R"({"type": "Strip", "strip_left": true, "strip_right": false})", "  a  ", "a  "},
        {R"({"type": "Strip", "strip_left": true, "strip_right": true})", "\u200b a", "\u200b a"},
        {R"({"type": "Lowercase"})", "\u00c0B \u0130 \u03a3\u0391\u03a3 \u1e9e \u01c4", "\u00e0b i\u0307 \u03c3\u03b1\u03c3 \u00df \u01c6"},
        {R"({"type": "NFKC"})", "\ufb01\u2460\uff41\u337b", "fi1a\u5e73\u6210"},
        {R"({"type": "NFC"})", "e\u0301", "\u00e9"},
        {R"({"type": "NFD"})", "\u00e9", "e\u0301"},
        {R"({"type": "NFKD"})", "\ufb01\u00e9", "fie\u0301"},
        {R"({"type": "Prepend", "prepend": "\u2581"})", "ab", "\u2581ab"},
        {R"({"type": "Prepend", "prepend": "\u2581"})", "", ""},
        {R"({"type": "Sequence", "normalizers": [{"type": "Lowercase"},
            {"type": "Replace", "pattern": {"String": "ab"}, "content": "x"}]})", "ABAB", "xx"},
        {R"({"type": "Sequence", "normalizers": [{"type": "Replace", "pattern": {"Regex": "a+"}, "content": "b"},
            {"type": "Strip", "strip_left": true, "strip_right": false},
            {"type": "Replace", "pattern": {"String": "bb"}, "content": "c"}]})", "  aaab", "c"},
        {R"({"type": "Precompiled", "precompiled_charsmap": null})", "\uff21 x", "\uff21 x"},
        {R"({"type": "Precompiled", "precompiled_charsmap": ""})", "\uff21 x", "\uff21 x"},
    };
    // The first ASSERT stops this test on a load error before the failed result is dereferenced.
    for (const auto& [json, input, output] : cases) {
        auto normalizer = normalizer_from_json(nlohmann::json::parse(json));
        ASSERT_TRUE(normalizer.ok()) << json << ": " << normalizer.error();
        // A successful load can still hold no normalizer, as a null document does, so the pointer
        // is checked before normalize is called.
        ASSERT_TRUE(*normalizer) << json;
        EXPECT_EQ((*normalizer)->normalize(input), output) << json << " on \"" << input << "\"";
    }
}

// NFC runs over each shared malformed-byte reading and must give the code points that the table
// lists, so this normalizer decodes bad UTF-8 the same way the other readers do.
TEST(Normalizers, ReadMalformedBytesAsEveryOtherReaderDoes) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto normalizer = normalizer_from_json(nlohmann::json::parse(R"({"type": "NFC"})"));
    ASSERT_TRUE(normalizer.ok()) << normalizer.error();
    for (const pagora::testing::Utf8Reading& reading : pagora::testing::utf8_readings()) {
        EXPECT_EQ((*normalizer)->normalize(reading.bytes), encode_utf8(reading.code_points)) << reading.what;
    }
}

TEST(Normalizers, NullGivesNoNormalizer) {
    // A JSON null stands for an absent normalizer: loading succeeds, but the held pointer is
    // empty.
    auto normalizer = normalizer_from_json(nullptr);
    ASSERT_TRUE(normalizer.ok());
    EXPECT_FALSE(*normalizer);
}

TEST(Normalizers, BadDocumentsNameTheProblem) {
    struct Bad {
        const char* json;
        const char* error;
    };
    // Messages are compared whole. An unsupported type inside a Sequence is reported under its own
    // name, so an error from a nested entry passes out unchanged.
    const Bad cases[] = {
        {R"({"type": "Foo"})", "unsupported normalizer type: Foo"},
        {R"({"type": "Sequence", "normalizers": [{"type": "Lowercase"}, {"type": "BertNormalizer"}]})",
         "unsupported normalizer type: BertNormalizer"},
        {R"({"normalizers": []})", "normalizer has no type"},
        {R"("Lowercase")", "normalizer must be an object"},
        {R"({"type": "Sequence"})", "Sequence normalizer has no \"normalizers\""},
        {R"({"type": "Replace", "content": "x"})", "Replace normalizer has no \"pattern\""},
        {R"({"type": "Replace", "pattern": {"Regex": "("}, "content": "x"})",
         "Replace normalizer pattern is not a valid regular expression: missing ): ("},
        {R"({"type": "Replace", "pattern": "x", "content": "x"})",
         "Replace normalizer pattern must be {\"String\": ...} or {\"Regex\": ...}"},
        {R"({"type": "Strip", "strip_left": "yes"})", "Strip normalizer member \"strip_left\" must be true or false"},
        {R"({"type": "Precompiled", "precompiled_charsmap": "@@@"})",
         "Precompiled normalizer member \"precompiled_charsmap\" is not base64"},
        {R"({"type": "Precompiled", "precompiled_charsmap": "AAA="})", "precompiled_charsmap is too short"},
        {R"({"type": "Precompiled", "precompiled_charsmap": "QAAAAAAAAAA="})", "precompiled_charsmap trie is cut short"},
    };
    for (const auto& [json, error] : cases) {
        auto normalizer = normalizer_from_json(nlohmann::json::parse(json));
        ASSERT_FALSE(normalizer.ok()) << json;
        EXPECT_EQ(normalizer.error(), error) << json;
    }
}

TEST(Base64, DecodesWithAndWithoutPadding) {
    // Padding is optional, so "aGk" and "aGk=" both give "hi". A lone character cannot make a
    // whole byte and a space is outside the alphabet, so both give nullopt.
    EXPECT_EQ(decode_base64("aGk="), "hi");
    EXPECT_EQ(decode_base64("aGk"), "hi");
    EXPECT_EQ(decode_base64(""), "");
    EXPECT_EQ(decode_base64("a"), std::nullopt);
    EXPECT_EQ(decode_base64("a b="), std::nullopt);
}

TEST(PrecompiledCharsmap, LookupsStayInsideATrieThatPointsNowhere) {
    // A one-unit trie whose root offset sends every search outside the array.
    const std::string blob("\x04\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
    // from_bytes accepts this blob, so keeping every search inside the array is left to transform
    // and normalize.
    auto map = PrecompiledCharsmap::from_bytes(blob);
    ASSERT_TRUE(map.ok()) << map.error();
    EXPECT_EQ(map->transform("a"), std::nullopt);
    // When no mapping is found, normalize returns the text unchanged, including its three-byte
    // sequence.
    EXPECT_EQ(map->normalize("abc \xE2\x82\xAC"), "abc \xE2\x82\xAC");
}

}  // namespace
}  // namespace pagora::tokenizer
