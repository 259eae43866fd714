// The tokenizer against the reference library's output on the committed
// fixtures (tests/translate/fixtures/tokenizer: two trained Unigram
// tokenizer.json files, the texts, and the expected ids, decoded texts and
// normalised texts written by make_expected.mjs).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "translate/tokenizer/normalizers.h"
#include "translate/tokenizer/precompiled_charsmap.h"
#include "translate/tokenizer/tokenizer.h"
#include "support/unicode_tables.h"

namespace pagora {
namespace {

// Loads the committed fixtures from under PAGORA_SOURCE_DIR, encodes and decodes each text with
// the Tokenizer, and compares every result with expected.json. compare_with_reference builds the
// tokenizer from the raw file and also builds the file's normalizer on its own, so the normalised
// text is compared apart from the ids. expected() parses the expected file once and keeps it in a
// function-local static that all tests share. The character-map test decodes one base64 line and
// checks PrecompiledCharsmap by itself against its own expected entries.
std::string fixture_path(const std::string& name) {
    return std::string(PAGORA_SOURCE_DIR) + "/tests/translate/fixtures/tokenizer/" + name;
}

std::string read_fixture(const std::string& name) {
    std::ifstream file(fixture_path(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const nlohmann::json& expected() {
    static const nlohmann::json document = nlohmann::json::parse(read_fixture("expected.json"));
    return document;
}

std::string show(const std::vector<int64_t>& ids) {
    std::string out = "[";
    // Prints ids as a comma list without spaces, so {5, 0} shows as [5,0].
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
    return out + "]";
}

// Compares every case of one fixture and reports the first few differences
// in full, so a fault shows its input.
void compare_with_reference(const std::string& file, const std::string& key) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    const std::string json = read_fixture(file);
    auto tokenizer = Tokenizer::from_json(json);
    ASSERT_TRUE(tokenizer.ok()) << tokenizer.error();
    // The "normalizer" member is read by itself so normalize can run without the rest of the
    // pipeline.
    auto normalizer = tokenizer::normalizer_from_json(nlohmann::json::parse(json)["normalizer"]);
    ASSERT_TRUE(normalizer.ok()) << normalizer.error();

    const auto& cases = expected().at(key);
    ASSERT_FALSE(cases.empty());
    // Counts the texts with at least one difference, not the individual differences.
    int reported = 0;
    for (const auto& entry : cases) {
        const std::string text = entry.at("text").get<std::string>();
        std::ostringstream problems;
        const std::string normalized = (*normalizer)->normalize(text);
        if (normalized != entry.at("normalized").get<std::string>()) {
            problems << "  normalized: \"" << normalized << "\" expected \"" << entry.at("normalized").get<std::string>()
                     << "\"\n";
        }
        const auto want = entry.at("ids").get<std::vector<int64_t>>();
        auto ids = tokenizer->encode(text);
        if (!ids.ok()) {
            problems << "  encode failed: " << ids.error() << "\n";
        } else if (*ids != want) {
            problems << "  ids " << show(*ids) << " expected " << show(want) << "\n";
        }
        // plain_ids is optional for each entry. When it is present, encoding without the template
        // must match it too.
        if (entry.contains("plain_ids")) {
            auto plain = tokenizer->encode(text, false);
            const auto want_plain = entry.at("plain_ids").get<std::vector<int64_t>>();
            if (!plain.ok() || *plain != want_plain) problems << "  ids without special tokens differ\n";
        }
        // Decoding starts from the expected ids, so a wrong encode does not also show up as a
        // wrong decode.
        const std::string decoded = tokenizer->decode(want);
        if (decoded != entry.at("decoded").get<std::string>()) {
            problems << "  decoded \"" << decoded << "\" expected \"" << entry.at("decoded").get<std::string>() << "\"\n";
        }
        const std::string with_special = tokenizer->decode(want, false);
        if (with_special != entry.at("decoded_with_special").get<std::string>()) {
            problems << "  decoded with special \"" << with_special << "\" expected \""
                     << entry.at("decoded_with_special").get<std::string>() << "\"\n";
        }
        if (!problems.str().empty()) {
            ADD_FAILURE() << file << " text \"" << text << "\":\n" << problems.str();
            // After ten failing texts the function returns. This keeps the log short while each
            // reported text still shows every difference it has.
            if (++reported == 10) return;
        }
    }
}

TEST(TokenizerReference, MarianLikeFileMatchesReference) { compare_with_reference("marian.json", "marian"); }

TEST(TokenizerReference, ByteFallbackFileMatchesReference) {
    compare_with_reference("byte_fallback.json", "byte_fallback");
}

TEST(TokenizerReference, SmallCharacterMapMatchesReference) {
    PAGORA_SKIP_WITHOUT_UNICODE_TABLES();
    // Only the text before the first newline is decoded. If there is no newline, find gives npos
    // and substr keeps the whole file.
    auto blob = tokenizer::decode_base64(read_fixture("small_charsmap.txt").substr(0, read_fixture("small_charsmap.txt").find('\n')));
    ASSERT_TRUE(blob.has_value());
    auto map = tokenizer::PrecompiledCharsmap::from_bytes(*blob);
    ASSERT_TRUE(map.ok()) << map.error();
    for (const auto& entry : expected().at("small_charsmap")) {
        const std::string text = entry.at("text").get<std::string>();
        EXPECT_EQ(map->normalize(text), entry.at("normalized").get<std::string>()) << "text \"" << text << "\"";
    }
}

}  // namespace
}  // namespace pagora
