/*
 * Tests greedy decoding of token ids. banned_tokens lists ids that would repeat an earlier
 * three-id run. choose_token picks the best allowed id and its softmax probability. greedy_decode
 * calls a decoder step for the unfinished rows until each emits kEndToken or kMostDecoderSteps
 * runs have passed. Rows in the tests begin with id 2, and the expected ids show kEndToken to be
 * 3. ScriptedDecoder stands in for the model: its step callback builds logits from a per-row
 * script and records how many runs happened and which rows each run held.
 */
#include "manga/greedy_decoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pagora {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t kVocabulary = 12;

// The shared_ptr owns the values, so the span stays valid as long as the Logits does.
Logits logits_of(std::vector<float> values, std::vector<std::int64_t> shape) {
    auto owned = std::make_shared<const std::vector<float>>(std::move(values));
    return Logits{std::move(shape), std::span<const float>(*owned), owned};
}

// Scores of the next token for a row, given the ids it holds.
using Script = std::function<std::vector<float>(std::size_t row, std::span<const std::int64_t> ids)>;

// A decoder whose logits [rows, length, V] hold the script's scores at each
// row's last position and NaN everywhere else (positions never read).
struct ScriptedDecoder {
    Script script;
    int runs = 0;
    // The rows of each run.
    std::vector<std::vector<std::size_t>> rows_run;

    // The callback captures this, so the ScriptedDecoder must outlive every call greedy_decode
    // makes.
    DecoderStep step() {
        return [this](std::span<const std::int64_t> ids, std::span<const std::size_t> rows,
                      std::size_t length) -> Result<Logits> {
            ++runs;
            rows_run.emplace_back(rows.begin(), rows.end());
            // ids holds rows × length values, row by row. Positions the decoder should not read
            // are NaN.
            std::vector<float> values(rows.size() * length * kVocabulary, kNaN);
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const auto scores = script(rows[k], ids.subspan(k * length, length));
                // Scores are written only at each row's last position, index (k+1)×length − 1.
                std::copy(scores.begin(), scores.end(), values.begin() + ((k + 1) * length - 1) * kVocabulary);
            }
            return logits_of(std::move(values), {static_cast<std::int64_t>(rows.size()),
                                                 static_cast<std::int64_t>(length),
                                                 static_cast<std::int64_t>(kVocabulary)});
        };
    }
};

// Scores of −5 with the given ids raised.
std::vector<float> scores_with(std::initializer_list<std::pair<std::int64_t, float>> raised) {
    std::vector<float> scores(kVocabulary, -5.0f);
    for (auto [id, score] : raised) scores[static_cast<std::size_t>(id)] = score;
    return scores;
}

// Spells `sequence` one id per step, then ends.
Script spelling(std::vector<std::int64_t> sequence) {
    return [sequence](std::size_t, std::span<const std::int64_t> ids) {
        // Each row holds the start id and then one id per earlier step, so step = ids.size() − 1.
        // Past the sequence the end id gets the top score.
        const std::size_t step = ids.size() - 1;
        return scores_with({{step < sequence.size() ? sequence[step] : kEndToken, 5.0f}});
    };
}

TEST(BannedTokens, EveryIdThatWouldRepeatARunOfThree) {
    struct Case {
        std::vector<std::int64_t> row;
        std::vector<std::int64_t> banned;
    };
    // An id is banned when the row's last two ids appeared earlier followed by it. In 2 7 8 9 7 8
    // 10 7 8, the pair 7 8 was followed by 9 and then by 10.
    const Case cases[] = {
        {{2}, {}},
        {{2, 7}, {}},
        {{2, 7, 8, 9, 7, 8}, {9}},
        {{2, 5, 5, 5}, {5}},
        {{2, 7, 8, 9, 7, 8, 10, 7, 8}, {9, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(banned_tokens(c.row), c.banned) << c.row.size();
}

TEST(ChooseToken, GreatestScoreRules) {
    struct Case {
        const char* name;
        std::vector<float> scores;
        std::vector<std::int64_t> banned;
        std::int64_t id;
    };
    // Ties go to the lower id. NaN is skipped. An empty list, an all −∞ or all NaN list, or one
    // holding only id 0 gives the end id.
    const Case cases[] = {
        {"greatest", scores_with({{7, 1.0f}}), {}, 7},
        {"id 0 is never taken", scores_with({{0, 9.0f}, {6, 1.0f}}), {}, 6},
        {"first of equal maxima", scores_with({{9, 2.0f}, {6, 2.0f}}), {}, 6},
        {"banned passed over", scores_with({{9, 2.0f}, {6, 1.0f}}), {9}, 6},
        {"NaN never taken", scores_with({{9, kNaN}, {6, 1.0f}}), {}, 6},
        {"all −∞", std::vector<float>(kVocabulary, -kInf), {}, kEndToken},
        {"all NaN", std::vector<float>(kVocabulary, kNaN), {}, kEndToken},
        {"no scores", {}, {}, kEndToken},
        {"only id 0", {3.0f}, {}, kEndToken},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_token(c.scores, c.banned).id, c.id) << c.name;

    // Everything either banned or −∞: the end id with probability 0.
    std::vector<float> scores(kVocabulary, -kInf);
    // The only finite score is banned, so nothing can be chosen.
    scores[5] = 3.0f;
    const TokenChoice none = choose_token(scores, std::vector<std::int64_t>{5});
    EXPECT_EQ(none.id, kEndToken);
    EXPECT_EQ(none.probability, 0.0f);
}

TEST(ChooseToken, ProbabilityIsTheSoftmaxOfAllScores) {
    std::vector<float> scores(4, -kInf);
    scores[0] = std::log(1.0f);  // id 0 is never taken but counts in the sum
    scores[2] = std::log(3.0f);
    scores[3] = std::log(4.0f);
    // Exponentials 1, 3 and 4 (−∞ gives 0) sum to 8. Id 3 gets 4/8 = 0.5.
    const TokenChoice choice = choose_token(scores, {});
    EXPECT_EQ(choice.id, 3);
    EXPECT_NEAR(choice.probability, 0.5f, 1e-6);

    // A banned best id still sets the greatest score.
    const TokenChoice second = choose_token(scores, std::vector<std::int64_t>{3});
    // Id 2 gets 3/8 = 0.375. The banned id 3 still counts in the sum.
    EXPECT_EQ(second.id, 2);
    EXPECT_NEAR(second.probability, 0.375f, 1e-6);

    // NaN scores take no share.
    scores[1] = kNaN;
    // The NaN at id 1 adds nothing, so the sum stays 8.
    EXPECT_NEAR(choose_token(scores, {}).probability, 0.5f, 1e-6);
}

TEST(GreedyDecode, SpellsTheScriptAndEnds) {
    ScriptedDecoder decoder{spelling({7, 8, 9})};
    auto rows = greedy_decode(1, decoder.step());
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ((*rows)[0].ids, (std::vector<std::int64_t>{2, 7, 8, 9, 3}));
    ASSERT_EQ((*rows)[0].probabilities.size(), 4u);
    // The chosen id scores 5 and the other eleven −5, so p = e^5/(e^5 + 11e^−5) = 1/(1 + 11e^−10).
    const float expected = 1.0f / (1.0f + 11.0f * std::exp(-10.0f));
    for (float p : (*rows)[0].probabilities) EXPECT_NEAR(p, expected, 1e-6);
    // Three ids and then the end id, one run each. The end id's probability counts among the four.
    EXPECT_EQ(decoder.runs, 4);
}

TEST(GreedyDecode, RepeatBanForcesTheNextBestId) {
    // Prefers 7 8 9 7 8 9 …; with 2 7 8 9 7 8 the id 9 is banned, so the
    // second best (the end id) is taken.
    ScriptedDecoder decoder{[](std::size_t, std::span<const std::int64_t> ids) {
        const std::int64_t cycle[] = {7, 8, 9};
        // The preferred id cycles with row length. The end id's score of 1 makes it the next best
        // once 9 is banned.
        return scores_with({{cycle[(ids.size() - 1) % 3], 5.0f}, {kEndToken, 1.0f}});
    }};
    auto rows = greedy_decode(1, decoder.step());
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ((*rows)[0].ids, (std::vector<std::int64_t>{2, 7, 8, 9, 7, 8, 3}));
}

TEST(GreedyDecode, FinishedRowsArePaddedWhileOthersGoOn) {
    ScriptedDecoder decoder{[](std::size_t row, std::span<const std::int64_t> ids) {
        return row == 0 ? spelling({})(row, ids) : spelling({6, 7})(row, ids);
    }};
    auto rows = greedy_decode(2, decoder.step());
    ASSERT_TRUE(rows.ok());
    // Row 0 ends at once and is padded with zeros to the longest row's length. It keeps only its
    // one probability.
    EXPECT_EQ((*rows)[0].ids, (std::vector<std::int64_t>{2, 3, 0, 0}));
    EXPECT_EQ((*rows)[0].probabilities.size(), 1u);
    EXPECT_EQ((*rows)[1].ids, (std::vector<std::int64_t>{2, 6, 7, 3}));
    EXPECT_EQ(decoder.runs, 3);
    // By default each run still passes every row, finished or not.
    EXPECT_EQ(decoder.rows_run, (std::vector<std::vector<std::size_t>>(3, {0, 1})));
}

TEST(GreedyDecode, FinishedRowsThatLeaveEndAsThoseThatStay) {
    const Script script = [](std::size_t row, std::span<const std::int64_t> ids) {
        // Rows need 1, 4, 2 and 5 runs, so decoding takes five.
        const std::vector<std::int64_t> spellings[] = {{}, {6, 7, 8}, {5}, {9, 8, 7, 6}};
        return spelling(spellings[row])(row, ids);
    };
    ScriptedDecoder staying{script};
    ScriptedDecoder leaving{script};
    auto stayed = greedy_decode(4, staying.step(), FinishedRows::stay);
    auto left = greedy_decode(4, leaving.step(), FinishedRows::leave);
    ASSERT_TRUE(stayed.ok() && left.ok());
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ((*left)[r].ids, (*stayed)[r].ids) << r;
        EXPECT_EQ((*left)[r].probabilities, (*stayed)[r].probabilities) << r;
    }
    // The padding extends row 0 to 1 + 5 ids.
    EXPECT_EQ((*left)[0].ids, (std::vector<std::int64_t>{2, 3, 0, 0, 0, 0}));
    using Runs = std::vector<std::vector<std::size_t>>;
    // With leave, row 0 drops after run 1, row 2 after run 2 and row 1 after run 4, which leaves
    // only row 3 for run 5.
    EXPECT_EQ(leaving.rows_run, (Runs{{0, 1, 2, 3}, {1, 2, 3}, {1, 3}, {1, 3}, {3}}));
    EXPECT_EQ(staying.rows_run, Runs(5, {0, 1, 2, 3}));
}

TEST(GreedyDecode, StopsAfterOneHundredTwentySteps) {
    // Counts upwards through 5…11 in ever new triples, never ending.
    ScriptedDecoder decoder{[](std::size_t, std::span<const std::int64_t> ids) {
        std::vector<float> scores(kVocabulary, -5.0f);
        // The end id keeps −5, below every score (7v + length) mod 13 of ids 5 to 11, so the end
        // id is never chosen.
        for (std::size_t v = 5; v < kVocabulary; ++v) scores[v] = static_cast<float>((v * 7 + ids.size()) % 13);
        return scores;
    }};
    auto rows = greedy_decode(1, decoder.step());
    ASSERT_TRUE(rows.ok());
    // kMostDecoderSteps must equal 120 for the two size checks below to hold.
    EXPECT_EQ(decoder.runs, kMostDecoderSteps);
    // The start id plus 120 chosen ids. No end id is added when the step limit stops decoding.
    EXPECT_EQ((*rows)[0].ids.size(), 121u);
    EXPECT_EQ((*rows)[0].probabilities.size(), 120u);
}

TEST(GreedyDecode, BadOutputsFail) {
    struct Case {
        const char* name;
        Logits logits;
        std::string error;
    };
    // The expected count is the row count passed to greedy_decode (2) times the last dimension. A
    // huge last dimension fails that check and is not trusted as a size.
    const Case cases[] = {
        {"no dimensions", logits_of({1.0f}, {}), "bad logits"},
        {"short", logits_of(std::vector<float>(2 * 12 - 1, 0.0f), {2, 1, 12}),
         "decoder logits hold 23 values, expected 2 × 12"},
        {"shape larger than the values", logits_of(std::vector<float>(10, 0.0f), {1, 1, 1000000000000}),
         "decoder logits hold 10 values, expected 2 × 1000000000000"},
    };
    for (const Case& c : cases) {
        auto rows = greedy_decode(
            2, [&](std::span<const std::int64_t>, std::span<const std::size_t>, std::size_t) -> Result<Logits> {
                return c.logits;
            });
        ASSERT_FALSE(rows.ok()) << c.name;
        EXPECT_EQ(rows.error(), c.error) << c.name;
    }
    auto failing = greedy_decode(
        1, [](std::span<const std::int64_t>, std::span<const std::size_t>, std::size_t) -> Result<Logits> {
            // A failing step aborts decoding and passes its error text through unchanged.
            return fail("run failed");
        });
    ASSERT_FALSE(failing.ok());
    EXPECT_EQ(failing.error(), "run failed");
}

}  // namespace
}  // namespace pagora
