// Target-language tags against the reference tokenizer library, on a
// tokenizer in the shape of the translation models' exports (written with
// the library's ids by tests/translate/fixtures/target_tags/make_target_tags.mjs).

#include "translate/target_tag.h"

#include <gtest/gtest.h>

#include "support/temp_folders.h"
#include "translate/model_config.h"
#include "support/unicode_tables.h"

namespace pagora {
namespace {

// Reads a fixture from the source tree, so the tests need no working folder of their own.
std::string fixture(const std::string& name) {
    return testing::read_text(std::string(PAGORA_SOURCE_DIR) + "/tests/translate/fixtures/target_tags/" + name);
}

// The fixture tokenizer, built the way a model load builds it.
Tokenizer export_tokenizer() {
    nlohmann::json document = nlohmann::json::parse(fixture("tokenizer.json"));
    // The normalizer is patched before the tokenizer is built, in the same order as a load, so the
    // ids here match what a loaded model sees.
    patch_tokenizer_normalizer(document);
    auto tokenizer = Tokenizer::from_document(document);
    EXPECT_TRUE(tokenizer.ok()) << tokenizer.error();
    return std::move(tokenizer).value();
}

TEST(SplitLeadingTag, FindsATagOnlyAtTheStart) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::string>> split;
    };
    // A tag must open the text at its first byte, hold at least one character with no space
    // between its brackets, and close with "<<"; the whitespace after it, tabs included, is
    // dropped, none is needed, and a later "<<" stays in the rest.
    const Case cases[] = {
        {">>es<< Hello", std::pair{">>es<<", "Hello"}},
        {">>pt_BR<<  \tHello world", std::pair{">>pt_BR<<", "Hello world"}},
        {">>pol<<Hello", std::pair{">>pol<<", "Hello"}},
        {">>fr<<", std::pair{">>fr<<", ""}},
        {">>es<< a << b", std::pair{">>es<<", "a << b"}},
        {"Hello >>es<<", std::nullopt},
        {" >>es<< Hello", std::nullopt},
        {">><< Hello", std::nullopt},
        {">> es<< Hello", std::nullopt},
        {">>es Hello", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto split = split_leading_tag(c.text);
        ASSERT_EQ(split.has_value(), c.split.has_value()) << c.text;
        if (!split) continue;
        EXPECT_EQ(split->tag, c.split->first) << c.text;
        EXPECT_EQ(split->rest, c.split->second) << c.text;
    }
}

TEST(EncodeSourceText, ATagIsItsVocabularyIdFollowedByTheRest) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    const Tokenizer tokenizer = export_tokenizer();
    // The reference file holds the id of each tag under tag_ids, and for each case the text, the
    // ids of the whole text encoded as plain text, and the ids of the text after its tag.
    const nlohmann::json reference = nlohmann::json::parse(fixture("reference.json"));
    for (const auto& entry : reference.at("cases")) {
        const std::string text = entry.at("text");
        SCOPED_TRACE(text);
        const auto tag = split_leading_tag(text);
        ASSERT_TRUE(tag.has_value());
        const std::int64_t tag_id = reference.at("tag_ids").at(std::string(tag->tag));
        ASSERT_EQ(tokenizer.token_to_id(tag->tag), tag_id);

        // Passed as text, the reference library cuts the tag apart or puts
        // "▁" in front of it, and so does the tokenizer: the model would not
        // see the tag first.
        const std::vector<std::int64_t> whole = entry.at("ids");
        EXPECT_NE(whole.front(), tag_id);
        auto plain = tokenizer.encode(text, true);
        ASSERT_TRUE(plain.ok()) << plain.error();
        EXPECT_EQ(*plain, whole);

        // The tagged encoding is the tag's own vocabulary id, then the ids of the rest encoded on
        // its own.
        std::vector<std::int64_t> expected{tag_id};
        for (const auto& id : entry.at("rest_ids")) expected.push_back(id);
        auto encoded = encode_source_text(tokenizer, text);
        ASSERT_TRUE(encoded.ok()) << encoded.error();
        EXPECT_EQ(*encoded, expected);
    }
}

TEST(EncodeSourceText, AnUntaggedTextIsEncodedAsItIs) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    const Tokenizer tokenizer = export_tokenizer();
    // A text that opens with a space carries no tag, so it is encoded whole, as plain text.
    for (const char* text : {"Hello world", "", " >>es<< Hello"}) {
        auto encoded = encode_source_text(tokenizer, text);
        ASSERT_TRUE(encoded.ok()) << encoded.error();
        EXPECT_EQ(*encoded, *tokenizer.encode(text, true)) << text;
    }
}

TEST(EncodeSourceText, ATagOutsideTheVocabularyFailsNamingIt) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    const Tokenizer tokenizer = export_tokenizer();
    // Each tag is looked up as written, and the error text carries it unchanged.
    for (const std::string tag : {">>de<<", ">>pt_PT<<", ">>ES<<"}) {
        auto encoded = encode_source_text(tokenizer, tag + " Hello world");
        ASSERT_FALSE(encoded.ok()) << tag;
        EXPECT_EQ(encoded.error(), "the model has no target language tag " + tag);
    }
}

}  // namespace
}  // namespace pagora
