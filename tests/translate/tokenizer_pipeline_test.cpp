// The whole tokenizer over small hand-written documents: added tokens, the
// template, truncation and padding, decoding and load errors. Expected ids
// and texts were checked with the reference library.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "translate/tokenizer/tokenizer.h"
#include "support/unicode_tables.h"

namespace pagora {
namespace {

// A Marian-like document: Unigram pieces, Metaspace, "$A </s>".
constexpr const char* kSmall = R"({
  "version": "1.0", "truncation": null, "padding": null,
  "added_tokens": [
    {"id": 0, "content": "</s>", "single_word": false, "lstrip": false, "rstrip": false, "normalized": false, "special": true},
    {"id": 1, "content": "<unk>", "single_word": false, "lstrip": false, "rstrip": false, "normalized": false, "special": true}
  ],
  "normalizer": null,
  "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": true},
  "post_processor": {"type": "TemplateProcessing",
    "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
    "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
    "special_tokens": {"</s>": {"id": "</s>", "ids": [0], "tokens": ["</s>"]}}},
  "decoder": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": true},
  "model": {"type": "Unigram", "unk_id": 1, "byte_fallback": false,
    "vocab": [["</s>", 0], ["<unk>", 0], ["\u2581", -2], ["a", -3], ["b", -3], ["\u2581ab", -4], ["ab", -2.5], ["c", -1]]}
})";

// Drives the whole Tokenizer on a small Unigram document that uses Metaspace for pre-tokenizing
// and decoding and a "$A </s>" template. Each test changes one member and checks encoded ids,
// decoded text or exact load errors. small_document parses a fresh copy on every call, so tests
// may edit it freely; build loads it through from_json, and expect_encodings encodes each text
// with special tokens and compares the ids. In the base vocabulary the ids are </s> 0, <unk> 1, ▁
// 2, a 3, b 4, ▁ab 5, ab 6 and c 7, and new entries follow from 8. Unigram keeps the best-scoring
// split: ▁ab scores -4 against -4.5 for ▁ plus ab, so a marked "ab" encodes as 5.
nlohmann::json small_document() { return nlohmann::json::parse(kSmall); }

// Every entry is written with id 0. The id-assignment test expects contents missing from the model
// vocabulary to take the next free ids instead.
nlohmann::json added_token(const char* content, bool special, bool normalized, bool single_word = false,
                           bool lstrip = false, bool rstrip = false) {
    return {{"id", 0},          {"content", content}, {"single_word", single_word}, {"lstrip", lstrip},
            {"rstrip", rstrip}, {"normalized", normalized}, {"special", special}};
}

Tokenizer build(const nlohmann::json& document) {
    // The document is dumped and read back through from_json, so the JSON text path is exercised
    // and not only from_document.
    auto tokenizer = Tokenizer::from_json(document.dump());
    // EXPECT is used here because gtest ASSERT macros work only in functions that return void.
    EXPECT_TRUE(tokenizer.ok()) << tokenizer.error();
    return std::move(tokenizer).value();
}

struct EncodeCase {
    const char* text;
    std::vector<int64_t> ids;
};

// Encodes with special tokens, so each expected list includes the template's </s> id 0.
void expect_encodings(const Tokenizer& tokenizer, std::initializer_list<EncodeCase> cases, const char* what) {
    for (const auto& [text, expected] : cases) {
        auto ids = tokenizer.encode(text);
        ASSERT_TRUE(ids.ok()) << what << " \"" << text << "\": " << ids.error();
        EXPECT_EQ(*ids, expected) << what << " \"" << text << "\"";
    }
}

TEST(TokenizerPipeline, EncodesWithTheTemplate) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    const Tokenizer tokenizer = build(small_document());
    // Trace: "ab ab xa" splits into ▁ab, ▁ab and ▁xa. x is not in the vocabulary, so ▁xa becomes ▁
    // 2, <unk> 1, a 3. Around a special token each side is marked again, so "a</s>b" gives ▁ a,
    // then 0, then ▁ b. A double space leaves a lone ▁ 2 between the words.
    expect_encodings(tokenizer,
                     {{"", {0}},
                      {"ab ab xa", {5, 5, 2, 1, 3, 0}},
                      {"abc", {5, 7, 0}},
                      {"ab  ab", {5, 2, 5, 0}},
                      {" ab", {5, 0}},
                      {"</s>ab", {0, 5, 0}},
                      {"a</s>b", {2, 3, 0, 2, 4, 0}}},
                     "small");
    // Passing false leaves out the template, so no trailing 0 is added.
    auto plain = tokenizer.encode("ab ab", false);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(*plain, (std::vector<int64_t>{5, 5}));
}

TEST(TokenizerPipeline, PrependSchemeFirstOnlyMarksTheStartOfTheText) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // With "first", only a piece at the start of the text gets ▁. In "</s>ab ab" the ab after </s>
    // stays unmarked and encodes as ab 6. With "never" the first word is unmarked (6), but an
    // existing leading space still becomes ▁ and gives 5.
    document["pre_tokenizer"]["prepend_scheme"] = "first";
    // After a special token the text no longer starts there.
    expect_encodings(build(document), {{"ab ab", {5, 5, 0}}, {"</s>ab ab", {0, 6, 5, 0}}}, "first");
    document["pre_tokenizer"]["prepend_scheme"] = "never";
    expect_encodings(build(document), {{"ab ab", {6, 5, 0}}, {" ab", {5, 0}}}, "never");
}

TEST(TokenizerPipeline, AddedTokensOutsideTheModelGetTheNextIds) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // Neither content is in the model vocabulary, so they take 8 and 9 in document order and
    // vocab_size grows from 8 to 10.
    document["added_tokens"].push_back(added_token("XYZ", false, false));
    document["added_tokens"].push_back(added_token("QQ", true, false));
    const Tokenizer tokenizer = build(document);
    // Added tokens cut the text: "a" becomes ▁ a (2, 3), XYZ is 8, "b " becomes ▁ b plus a lone ▁
    // (2, 4, 2), QQ is 9, and </s> follows.
    expect_encodings(tokenizer, {{"aXYZb QQ", {2, 3, 8, 2, 4, 2, 9, 0}}}, "added");
    EXPECT_EQ(tokenizer.token_to_id("XYZ"), 8);
    EXPECT_EQ(tokenizer.token_to_id("QQ"), 9);
    EXPECT_EQ(tokenizer.id_to_token(9), "QQ");
    EXPECT_EQ(tokenizer.vocab_size(), 10u);
    EXPECT_TRUE(tokenizer.is_special_id(9));
    EXPECT_FALSE(tokenizer.is_special_id(8));
    const std::vector<int64_t> ids{8, 9, 100};
    // Id 100 has no token and drops out in both calls. The special QQ is skipped only when decode
    // keeps its default.
    EXPECT_EQ(tokenizer.decode(ids), "XYZ");
    EXPECT_EQ(tokenizer.decode(ids, false), "XYZQQ");
}

TEST(TokenizerPipeline, AddedTokenOptionsShapeTheMatch) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // x also becomes model piece 8, so an expected 8 can come from the added token or from the
    // model.
    document["model"]["vocab"].push_back({"x", -1});
    // A single-word special token that takes the spaces before it.
    document["added_tokens"].push_back(added_token("x", true, false, true, true, false));
    // lstrip lets the token take the spaces before it, so no lone ▁ comes before 8 in "ab x ab" or
    // "ab  x".
    expect_encodings(build(document),
                     {{"ab x ab", {5, 8, 5, 0}}, {"abx ab", {5, 8, 5, 0}}, {"ab  x", {5, 8, 0}}, {"x", {8, 0}}},
                     "single word, left strip");

    document = small_document();
    document["model"]["vocab"].push_back({"x", -1});
    // rstrip takes the spaces after "x" instead. In "ab x  ab" the ▁ before x stays (5, 2), and
    // the following word is marked afresh as 5.
    document["added_tokens"].push_back(added_token("x", false, false, false, false, true));
    expect_encodings(build(document), {{"ab x  ab", {5, 2, 8, 5, 0}}, {"axb", {2, 3, 8, 2, 4, 0}}}, "right strip");
}

TEST(TokenizerPipeline, NormalisedTokensMatchTheNormalisedTextAndSpecialOnesTheRawText) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    document["normalizer"] = {{"type", "Lowercase"}};
    document["added_tokens"].push_back(added_token("AB", false, true));
    // Trace for "AB ab CC cc Ab": AB is 8, then ▁ 2; the lowercased ab matches AB as 8; then ▁ 2
    // and CC 9. "▁cc" has no piece, so it splits into ▁ c c (2, 7, 7); then comes ▁ 2, and the
    // lowercased "Ab" matches AB again as 8.
    document["added_tokens"].push_back(added_token("CC", true, false));
    // "AB" matches as "ab" anywhere; "CC" only as written, "cc" is text.
    expect_encodings(build(document), {{"AB ab CC cc Ab", {8, 2, 8, 2, 9, 2, 7, 7, 2, 8, 0}}}, "normalized");
}

TEST(TokenizerPipeline, TruncatesAndPadsAsTheDocumentSays) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // max_length 3 counts the template's </s>, so two text ids remain. "ab ab ab ab" keeps the
    // first two 5s.
    document["truncation"] = {{"direction", "Right"}, {"max_length", 3}, {"strategy", "LongestFirst"}, {"stride", 0}};
    expect_encodings(build(document), {{"ab ab ab ab", {5, 5, 0}}, {"ab", {5, 0}}}, "truncate right");
    document["truncation"]["direction"] = "Left";
    // Left truncation drops ids from the front. The ids 5, 5, 5, 2, 7 (the last word is ▁ c) keep
    // 2, 7 before </s>.
    expect_encodings(build(document), {{"ab ab ab c", {2, 7, 0}}}, "truncate left");

    document = small_document();
    // Fixed length 6 with left padding puts pad_id 7 in front: "ab" gives four pads and then 5, 0.
    // A longer text keeps all 8 of its ids and is not cut.
    document["padding"] = {{"strategy", {{"Fixed", 6}}}, {"direction", "Left"}, {"pad_to_multiple_of", nullptr},
                           {"pad_id", 7}, {"pad_type_id", 0}, {"pad_token", "c"}};
    expect_encodings(build(document), {{"ab", {7, 7, 7, 7, 5, 0}}, {"ab ab ab ab ab ab ab", {5, 5, 5, 5, 5, 5, 5, 0}}},
                     "fixed padding");
    document["padding"]["strategy"] = "BatchLongest";
    document["padding"]["direction"] = "Right";
    // With BatchLongest a single text is its own longest, and pad_to_multiple_of 4 rounds up: 2
    // ids become 4 and 5 ids become 8, with the pads on the right.
    document["padding"]["pad_to_multiple_of"] = 4;
    expect_encodings(build(document), {{"ab", {5, 0, 7, 7}}, {"ab ab ab ab", {5, 5, 5, 5, 0, 7, 7, 7}}},
                     "padding to a multiple");
}

TEST(TokenizerPipeline, EncodingWithoutUnknownIdFailsWithTheModelText) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // With unk_id null the unknown x cannot be encoded, so encode fails with the model's message.
    document["model"]["unk_id"] = nullptr;
    auto ids = build(document).encode("abx");
    ASSERT_FALSE(ids.ok());
    EXPECT_EQ(ids.error(), "Encountered an unknown token but `unk_id` is missing");
}

TEST(TokenizerPipeline, DecodesSkippingSpecialAndUnknownIds) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    const Tokenizer tokenizer = build(small_document());
    struct Case {
        std::vector<int64_t> ids;
        const char* skipped;
        const char* kept;
    };
    // Default decode drops special ids, including <unk> 1, which is a special added token. A
    // marker turns into a space and is dropped only at the very start, so {2,2,3} becomes "" + " "
    // + "a".
    const Case cases[] = {
        {{2, 2, 3}, " a", " a"},                   // only the first token loses its marker
        {{3, 2, 2, 3}, "a  a", "a  a"},
        {{5, 1, 5}, "ab ab", "ab<unk> ab"},
        {{0, 1, 99, -1, 3}, "a", "</s><unk>a"},    // ids without a token always drop out
        {{6, 6}, "abab", "abab"},
        {{}, "", ""},
    };
    for (const auto& [ids, skipped, kept] : cases) {
        EXPECT_EQ(tokenizer.decode(ids), skipped);
        EXPECT_EQ(tokenizer.decode(ids, false), kept);
    }
}

TEST(TokenizerPipeline, DecoderChainsRebuildBytesAndSpaces) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // The three byte pieces take ids 8, 9 and 10 in push order.
    document["model"]["vocab"].push_back({"<0xC3>", -5});
    document["model"]["vocab"].push_back({"<0xA9>", -5});
    document["model"]["vocab"].push_back({"<0xFF>", -5});
    // The chain runs in order: markers become spaces, <0x..> pieces become raw bytes, Fuse joins
    // everything, and Strip removes one leading space.
    document["decoder"] = nlohmann::json::parse(R"({"type": "Sequence", "decoders": [
        {"type": "Replace", "pattern": {"String": "\u2581"}, "content": " "},
        {"type": "ByteFallback"}, {"type": "Fuse"},
        {"type": "Strip", "content": " ", "start": 1, "stop": 0}]})");
    const Tokenizer tokenizer = build(document);
    struct Case {
        std::vector<int64_t> ids;
        const char* text;
    };
    // 0xFF and a lone 0xC3 are not valid UTF-8, so each becomes U+FFFD. {2,2,3} gives two spaces
    // and then a, and Strip leaves one space.
    const Case cases[] = {
        {{2, 3, 8, 9, 4}, "a\u00e9b"},
        {{2, 3, 10, 8, 4}, "a\ufffd\ufffdb"},   // bytes that are not UTF-8
        {{2, 2, 3}, " a"},
    };
    for (const auto& [ids, text] : cases) EXPECT_EQ(tokenizer.decode(ids), text);
}

TEST(TokenizerPipeline, WithoutDecoderTokensJoinWithSpaces) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // With no post-processor there is no template. With no decoder the token texts are joined with
    // single spaces and keep their markers.
    document["post_processor"] = nullptr;
    document["decoder"] = nullptr;
    const Tokenizer tokenizer = build(document);
    expect_encodings(tokenizer, {{"ab ab", {5, 5}}}, "no template");
    const std::vector<int64_t> ids{5, 5, 0};
    EXPECT_EQ(tokenizer.decode(ids), "\u2581ab \u2581ab");
    EXPECT_EQ(tokenizer.decode(ids, false), "\u2581ab \u2581ab </s>");
}

TEST(TokenizerPipeline, ByteFallbackModelEncodesUnknownsAsBytes) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    // Byte fallback spells an unknown character as <0x..> pieces when they exist, so the bytes C3
    // A9 of é map to 8 and 9. ü also starts with C3, but its second byte has no piece, and the
    // whole character becomes one <unk>.
    document["model"]["byte_fallback"] = true;
    document["model"]["vocab"].push_back({"<0xC3>", -5});
    document["model"]["vocab"].push_back({"<0xA9>", -5});
    expect_encodings(build(document), {{"a\u00e9b", {2, 3, 8, 9, 4, 0}}, {"a\u00fcb", {2, 3, 1, 4, 0}}}, "bytes");
}

TEST(TokenizerPipeline, LoadErrorsNameTheComponent) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    struct Case {
        const char* member;
        nlohmann::json value;
        const char* error;
    };
    const Case cases[] = {
        {"model", {{"type", "BPE"}}, "unsupported model type: BPE"},
        {"model", nullptr, "model must be an object"},
        {"normalizer", {{"type", "Foo"}}, "unsupported normalizer type: Foo"},
        {"pre_tokenizer", {{"type", "ByteLevel"}}, "unsupported pre-tokenizer type: ByteLevel"},
        {"post_processor", {{"type", "RobertaProcessing"}}, "unsupported post-processor type: RobertaProcessing"},
        {"decoder", {{"type", "WordPiece"}}, "unsupported decoder type: WordPiece"},
        {"added_tokens", {{"content", "x"}}, "added_tokens must be an array"},
        {"truncation", {{"max_length", -1}}, "truncation max_length must not be negative"},
        {"padding", {{"strategy", "Longest"}}, "padding strategy must be \"BatchLongest\" or {\"Fixed\": length}"},
    };
    // Each case puts one bad value into an otherwise valid document, and the message must name
    // that component exactly.
    for (const auto& [member, value, error] : cases) {
        auto document = small_document();
        document[member] = value;
        auto tokenizer = Tokenizer::from_json(document.dump());
        ASSERT_FALSE(tokenizer.ok()) << member;
        EXPECT_EQ(tokenizer.error(), error) << member;
    }

    auto document = small_document();
    // The template refers to <x>, which special_tokens does not define, so the error comes at load
    // time, before any encoding.
    document["post_processor"]["single"].push_back({{"SpecialToken", {{"id", "<x>"}, {"type_id", 0}}}});
    auto tokenizer = Tokenizer::from_json(document.dump());
    ASSERT_FALSE(tokenizer.ok());
    EXPECT_EQ(tokenizer.error(), "TemplateProcessing has no special token <x>");
}

// A Sequence component holding another, `levels` deep, around `innermost`.
nlohmann::json nested_sequence(const char* list_key, std::size_t levels, const nlohmann::json& innermost) {
    // Wraps innermost `levels` times. Zero levels return innermost itself, and 8 levels put eight
    // Sequence layers around it.
    nlohmann::json value = innermost;
    for (std::size_t i = 0; i < levels; ++i) value = {{"type", "Sequence"}, {list_key, nlohmann::json::array({value})}};
    return value;
}

TEST(TokenizerPipeline, HostileDocumentsAreRefusedBeforeTheyExhaustStackOrMemory) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    struct Case {
        const char* member;
        nlohmann::json value;
        const char* error;  // nullptr: accepted
    };
    const nlohmann::json lowercase = {{"type", "Lowercase"}};
    const nlohmann::json whitespace = {{"type", "WhitespaceSplit"}};
    const nlohmann::json fuse = {{"type", "Fuse"}};
    // For each kind, eight nested Sequences load and nine are refused. A padding length of 65536
    // is accepted, and a larger length or multiple is refused with its value in the message.
    const Case cases[] = {
        {"normalizer", nested_sequence("normalizers", 8, lowercase), nullptr},
        {"normalizer", nested_sequence("normalizers", 9, lowercase),
         "Sequence normalizers nested more than 8 levels deep"},
        {"pre_tokenizer", nested_sequence("pretokenizers", 8, whitespace), nullptr},
        {"pre_tokenizer", nested_sequence("pretokenizers", 9, whitespace),
         "Sequence pre-tokenizers nested more than 8 levels deep"},
        {"decoder", nested_sequence("decoders", 8, fuse), nullptr},
        {"decoder", nested_sequence("decoders", 9, fuse), "Sequence decoders nested more than 8 levels deep"},
        {"padding", {{"strategy", {{"Fixed", 65'536u}}}}, nullptr},
        {"padding", {{"strategy", {{"Fixed", 1'000'000'000'000ull}}}},
         "padding length 1000000000000 is more than 65536"},
        {"padding", {{"pad_to_multiple_of", 1'000'000'000}},
         "padding pad_to_multiple_of 1000000000 is more than 65536"},
    };
    for (const auto& [member, value, error] : cases) {
        auto document = small_document();
        document[member] = value;
        // from_document takes the parsed JSON directly and skips the text parse.
        auto tokenizer = Tokenizer::from_document(document);
        if (error == nullptr) {
            EXPECT_TRUE(tokenizer.ok()) << member << ": " << tokenizer.error();
            continue;
        }
        ASSERT_FALSE(tokenizer.ok()) << member;
        EXPECT_EQ(tokenizer.error(), error) << member;
    }

    // A million levels of nesting: refused before anything walks them.
    std::string deep = R"({"normalizer": )";
    // The text is never closed, yet the expected error reports depth and not an early end, so the
    // depth limit is reached while reading.
    for (int i = 0; i < 1'000'000; ++i) deep += R"({"type": "Sequence", "normalizers": [)";
    auto tokenizer = Tokenizer::from_json(deep);
    ASSERT_FALSE(tokenizer.ok());
    EXPECT_EQ(tokenizer.error(), "tokenizer.json could not be read: it nests deeper than 64 levels.");
}

TEST(TokenizerPipeline, SequencesOfEveryKindNameTheirListInErrors) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    struct Case {
        const char* member;
        nlohmann::json value;
        const char* error;
    };
    const nlohmann::json not_a_list = {{"type", "Fuse"}};
    const Case cases[] = {
        {"normalizer", {{"type", "Sequence"}}, "Sequence normalizer has no \"normalizers\""},
        {"normalizer", {{"type", "Sequence"}, {"normalizers", not_a_list}},
         "Sequence normalizer member \"normalizers\" must be an array"},
        {"pre_tokenizer", {{"type", "Sequence"}}, "Sequence pre-tokenizer has no \"pretokenizers\""},
        {"pre_tokenizer", {{"type", "Sequence"}, {"pretokenizers", not_a_list}},
         "Sequence pre-tokenizer member \"pretokenizers\" must be an array"},
        {"decoder", {{"type", "Sequence"}}, "Sequence decoder has no \"decoders\""},
        {"decoder", {{"type", "Sequence"}, {"decoders", not_a_list}},
         "Sequence decoder member \"decoders\" must be an array"},
    };
    for (const auto& [member, value, error] : cases) {
        auto document = small_document();
        document[member] = value;
        auto tokenizer = Tokenizer::from_document(document);
        ASSERT_FALSE(tokenizer.ok()) << member;
        EXPECT_EQ(tokenizer.error(), error) << member;
    }
}

TEST(TokenizerPipeline, LeadingIdsComeInsideTheTemplateAndCountForTruncation) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    auto document = small_document();
    const std::int64_t leading[] = {7};
    // encode_after puts the leading ids before the text's ids but inside the template, so </s>
    // still ends the list: 7, 5, 2, 3, 0.
    auto ids = build(document).encode_after(leading, "ab a");
    ASSERT_TRUE(ids.ok()) << ids.error();
    EXPECT_EQ(*ids, (std::vector<int64_t>{7, 5, 2, 3, 0}));
    // max_length 3 counts both the leading 7 and </s>, which leaves room for one text id: 7, 5, 0.
    document["truncation"] = {{"max_length", 3}, {"direction", "Right"}};
    ids = build(document).encode_after(leading, "ab a");
    ASSERT_TRUE(ids.ok()) << ids.error();
    EXPECT_EQ(*ids, (std::vector<int64_t>{7, 5, 0}));
}

TEST(TokenizerPipeline, TextThatIsNotJsonSaysWhereItFails) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    // "{\"model\": " is ten characters, so the reader stops at column 11, just after it.
    auto tokenizer = Tokenizer::from_json("{\"model\": ");
    ASSERT_FALSE(tokenizer.ok());
    EXPECT_EQ(tokenizer.error(), "tokenizer.json is damaged: it breaks off at line 1, column 11, before its end.");
    // Valid JSON that is not an object is refused with its own message.
    tokenizer = Tokenizer::from_json("[1]");
    ASSERT_FALSE(tokenizer.ok());
    EXPECT_EQ(tokenizer.error(), "tokenizer.json must hold an object");
}

TEST(TokenizerPipeline, MalformedAndLongTextsEncode) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    // The two bad bytes at the start give a single <unk> 1 after ▁, and a cut-off C3 at the end
    // gives one <unk> as well.
    const Tokenizer tokenizer = build(small_document());
    // Bytes that are not UTF-8 are unknown characters like any other.
    expect_encodings(tokenizer, {{"\xFF\xFE ab", {2, 1, 5, 0}}, {"ab\xC3", {5, 1, 0}}}, "malformed");
    std::string long_text;
    for (int i = 0; i < 20000; ++i) long_text += "ab ";
    // Each of the 20000 words is ▁ab 5. The final trailing space is a lone ▁, and </s> follows, so
    // there are 20002 ids in all.
    auto ids = tokenizer.encode(long_text);
    ASSERT_TRUE(ids.ok());
    // 20000 times "\u2581ab", the trailing space's "\u2581", then "</s>".
    EXPECT_EQ(ids->size(), 20002u);
}

TEST(TokenizerPipeline, CopiesShareTheLoadedData) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    const Tokenizer tokenizer = build(small_document());
    // The copy must encode and report vocab_size the same as the original.
    const Tokenizer copy = tokenizer;
    auto ids = copy.encode("ab");
    ASSERT_TRUE(ids.ok());
    EXPECT_EQ(*ids, (std::vector<int64_t>{5, 0}));
    EXPECT_EQ(copy.vocab_size(), 8u);
}

}  // namespace
}  // namespace pagora
