// Viterbi segmentation, unknown characters and byte fallback of the Unigram model.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "translate/tokenizer/unigram_model.h"

namespace pagora::tokenizer {
namespace {

// Builds a model from a JSON document of the Unigram shape. The unk_id default of 1 matches the
// "<unk>" entry at index 1 in most vocabularies below, and passing nullptr stores a JSON null so
// the model has no unknown id. The check is EXPECT_TRUE rather than ASSERT_TRUE because gtest's
// ASSERT macros only work in functions returning void.
UnigramModel model_of(const nlohmann::json& vocab, nlohmann::json unk_id = 1, bool byte_fallback = false) {
    auto model = UnigramModel::from_json({{"type", "Unigram"}, {"vocab", vocab}, {"unk_id", unk_id},
                                          {"byte_fallback", byte_fallback}});
    EXPECT_TRUE(model.ok()) << model.error();
    return std::move(model).value();
}

// Copies the pieces into owned strings. After a failed segmentation it returns an empty vector, so
// the failure also shows up as a mismatch in the caller's EXPECT_EQ.
std::vector<std::string> pieces_of(const UnigramModel& model, std::string_view word) {
    auto pieces = model.segment(word);
    EXPECT_TRUE(pieces.ok()) << pieces.error();
    if (!pieces.ok()) return {};
    return {pieces->begin(), pieces->end()};
}

// A greedy longest-match tokenizer would take "abcd" whole. The best path sums the scores instead:
// "ab" + "cd" gives -1.5 + -1.0 = -2.5, "abcd" gives -3.0, and "abc" + "d" gives -5.0.
TEST(UnigramModel, FindsTheBestPathNotTheGreedyOne) {
    const auto model = model_of(nlohmann::json::array({
        {"<s>", 0.0}, {"<unk>", 0.0}, {"a", -2.0}, {"b", -2.0}, {"c", -2.0}, {"d", -2.0},
        {"abc", -3.0}, {"ab", -1.5}, {"cd", -1.0}, {"bcd", -4.5}, {"abcd", -3.0}, {"x", -0.1},
    }));
    struct Case {
        const char* word;
        std::vector<std::string> pieces;
    };
    // For "abcabc", "abc" + "abc" = -6.0 beats "ab" + "c" + "abc" = -6.5. "dcba" has no
    // multi-character piece to use, and the empty word yields no pieces at all.
    const Case cases[] = {
        {"abc", {"abc"}},                 // -3.0 beats "ab" + "c" (-3.5)
        {"abcd", {"ab", "cd"}},           // -2.5 beats the longest piece "abcd" (-3.0)
        {"abcdx", {"ab", "cd", "x"}},
        {"abcabc", {"abc", "abc"}},
        {"dcba", {"d", "c", "b", "a"}},
        {"", {}},
    };
    for (const auto& [word, pieces] : cases) EXPECT_EQ(pieces_of(model, word), pieces) << word;
}

TEST(UnigramModel, EqualScoresKeepThePathFoundFirst) {
    // "a" + "bc" and "ab" + "c" both score -2; the path ending at "bc" is
    // reached from the earlier start and stays.
    const auto model = model_of(nlohmann::json::array({
        {"<s>", 0.0}, {"<unk>", 0.0}, {"a", -1.0}, {"b", -5.0}, {"c", -1.0}, {"ab", -1.0}, {"bc", -1.0},
    }));
    // "b" alone scores -5.0, so "a" + "b" + "c" (-7.0) never enters the tie. Only the two -2.0
    // paths compete.
    EXPECT_EQ(pieces_of(model, "abc"), (std::vector<std::string>{"a", "bc"}));
}

TEST(UnigramModel, FusesNeighbouringUnknownCharacters) {
    // The ids are "</s>" 0, "<unk>" 1, "a" 2 and "b" 3, so {2, 1, 3} reads as "a", one unknown,
    // "b".
    const auto model = model_of(nlohmann::json::array({{"</s>", 0.0}, {"<unk>", 0.0}, {"a", -1.0}, {"b", -1.0}}));
    struct Case {
        const char* word;
        std::vector<int64_t> ids;
    };
    // In "x<unk>y" the unknown "x", the spelled-out "<unk>" and the unknown "y" sit next to each
    // other, so all three fuse into the single id 1.
    const Case cases[] = {
        {"axyb", {2, 1, 3}},                 // "xy" is one unknown
        {"xyz", {1}},
        {"a\xC3\xA9\xE2\x82\xAC" "b", {2, 1, 3}},  // two multi-byte unknowns fuse too
        {"a<unk>b", {2, 1, 3}},              // "<unk>" spelled out is the unknown piece itself
        {"x<unk>y", {1}},
    };
    for (const auto& [word, expected] : cases) {
        std::vector<int64_t> ids;
        ASSERT_TRUE(model.tokenize(word, ids).ok()) << word;
        EXPECT_EQ(ids, expected) << word;
    }
}

TEST(UnigramModel, UnknownCharacterWithoutUnknownIdFails) {
    // With a null unk_id, "a" is id 0 because it is the first entry. "aa" still tokenizes because
    // it needs no unknown.
    const auto model = model_of(nlohmann::json::array({{"a", -1.0}}), nullptr);
    std::vector<int64_t> ids;
    ASSERT_TRUE(model.tokenize("aa", ids).ok());
    EXPECT_EQ(ids, (std::vector<int64_t>{0, 0}));
    // The ids vector is reused from the call above. Only the failing status and its message are
    // checked here.
    auto status = model.tokenize("ab", ids);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Encountered an unknown token but `unk_id` is missing");
}

TEST(UnigramModel, ByteFallbackSpellsUnknownPiecesAsBytes) {
    // The ids are "</s>" 0, "<unk>" 1, "a" 2, "<0xC3>" 3 and "<0xA9>" 4.
    const auto model = model_of(nlohmann::json::array({{"</s>", 0.0}, {"<unk>", 0.0}, {"a", -1.0},
                                                        {"<0xC3>", -5.0}, {"<0xA9>", -5.0}}),
                                1, true);
    struct Case {
        const char* word;
        std::vector<int64_t> ids;
    };
    // For "ü" only one of its two bytes has a piece. The whole character then becomes the unknown
    // id 1 rather than a mix of byte pieces and the unknown id.
    const Case cases[] = {
        {"a\xC3\xA9", {2, 3, 4}},      // é: both of its bytes have pieces
        {"a\xC3\xBC", {2, 1}},          // ü: 0xBC has none, so the unknown id
        {"\xC3\xA9\xC3\xA9", {3, 4, 3, 4}},
    };
    for (const auto& [word, expected] : cases) {
        std::vector<int64_t> ids;
        ASSERT_TRUE(model.tokenize(word, ids).ok()) << word;
        EXPECT_EQ(ids, expected) << word;
    }
}

TEST(UnigramModel, RejectsBadDocuments) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each document must fail with exactly this message. The cases cover a missing vocab, an entry
    // with one element, a score that is not a number, an unk_id past the single entry, an unk_id
    // given as a string, and a byte_fallback given as an integer.
    const Case cases[] = {
        {R"({"type": "Unigram"})", "Unigram model has no \"vocab\" array"},
        {R"({"type": "Unigram", "vocab": [["a"]]})", "Unigram model vocab entries must be [piece, score]"},
        {R"({"type": "Unigram", "vocab": [["a", "x"]]})", "Unigram model vocab entries must be [piece, score]"},
        {R"({"type": "Unigram", "vocab": [["a", -1]], "unk_id": 3})", "Unigram model unk_id is not in the vocabulary"},
        {R"({"type": "Unigram", "vocab": [["a", -1]], "unk_id": "0"})",
         "Unigram model member \"unk_id\" must be an integer"},
        {R"({"type": "Unigram", "vocab": [["a", -1]], "byte_fallback": 1})",
         "Unigram model member \"byte_fallback\" must be true or false"},
    };
    for (const auto& [json, error] : cases) {
        auto model = UnigramModel::from_json(nlohmann::json::parse(json));
        ASSERT_FALSE(model.ok()) << json;
        EXPECT_EQ(model.error(), error);
    }
}

TEST(UnigramModel, LooksUpPiecesBothWays) {
    const auto model = model_of(nlohmann::json::array({{"</s>", 0.0}, {"<unk>", 0.0}, {"\u2581a", -1.0}}));
    EXPECT_EQ(model.token_to_id("\u2581a"), 2);
    EXPECT_EQ(model.token_to_id("\u2581"), std::nullopt);
    ASSERT_NE(model.id_to_token(1), nullptr);
    EXPECT_EQ(*model.id_to_token(1), "<unk>");
    // id_to_token answers nullptr for any id outside 0 to vocab_size - 1, the negative id
    // included.
    EXPECT_EQ(model.id_to_token(3), nullptr);
    EXPECT_EQ(model.id_to_token(-1), nullptr);
    EXPECT_EQ(model.vocab_size(), 3u);
}

}  // namespace
}  // namespace pagora::tokenizer
