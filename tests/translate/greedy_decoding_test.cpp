/*
 * Checks the helpers that greedy translation is built from: picking the next token from one row of
 * scores, the cap on decoder steps, the order and grouping of texts into batches, the target
 * prefix, and the cut of encoded ids to the model's position limit. Each test runs a table of
 * cases through one free function, with no state shared between cases or tests.
 */
#include "translate/greedy_decoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pagora {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The rule under test: the first index holding the greatest score wins, the pad index and NaN
// scores are passed over, and 0 comes back when nothing can win (empty, only pad, all NaN). The
// rows longer than eight check that the rule holds past the first eight scores: in "pad highest
// past the first eight" pad 10 holds 30, so the two 20s at 13 and 14 are next, and the tie keeps
// 13.
TEST(GreedyChoice, TakesTheFirstHighestScoreButNeverPadOrNaN) {
    struct Case {
        const char* name;
        std::vector<float> scores;
        std::int64_t pad;
        std::int64_t choice;
    };
    const Case cases[] = {
        {"highest", {0.1f, 0.7f, 0.2f}, 99, 1},
        {"ties keep the lower index", {0.1f, 0.7f, 0.7f, 0.7f}, 99, 1},
        {"pad is skipped even when highest", {0.1f, 0.2f, 5.0f, 0.3f}, 2, 3},
        {"pad at index 0", {9.0f, 0.2f, 0.3f}, 0, 2},
        {"NaN never wins", {0.1f, nan, 0.05f}, 99, 0},
        {"NaN first", {nan, -1.0f, -2.0f}, 99, 1},
        {"all NaN", {nan, nan}, 99, 0},
        {"all minus infinity", {-infinity, -infinity, -infinity}, 99, 0},
        {"plus infinity", {1.0f, infinity, infinity}, 99, 1},
        {"only pad", {3.0f}, 0, 0},
        {"empty", {}, 0, 0},
        {"negative scores", {-5.0f, -3.0f, -4.0f}, 99, 1},
        {"negative pad", {0.5f, 0.25f}, -1, 0},
        {"highest in the tail", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 30, 2}, 99, 18},
        {"pad highest past the first eight", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 11, 12, 20, 20, 15, 16}, 10, 13},
        {"tie across the eights", {0, 7, 2, 3, 4, 5, 6, 1, 8, 7, 7, 0, 0}, 8, 1},
        {"NaN among many", {nan, 1, nan, 2, nan, 3, nan, 4, nan, 5, nan, 6, nan, 7, nan, 6}, 99, 13},
    };
    for (const Case& c : cases) EXPECT_EQ(greedy_choice(c.scores, c.pad), c.choice) << c.name;
}

TEST(DecoderStepLimit, RunsAtMostTwiceTheInputPlusTenUpTo400) {
    // The limit is the last step's index, one below the step count: 194 gives 2 * 194 + 10 = 398
    // steps, so 397; 195 gives 400, at the cap, so 399, and so does every longer input.
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 11}, {3, 15}, {194, 397}, {195, 399}, {300, 399}};
    for (auto [longest, last_step] : cases) {
        EXPECT_EQ(decoder_step_limit(longest), last_step) << longest;
        EXPECT_EQ(decoder_step_limit(longest) + 1, std::min<std::size_t>(2 * longest + 10, 400)) << longest;
    }
}

TEST(PlanTranslationGroups, OrdersByByteLengthStablyInGroupsOfEight) {
    using Groups = std::vector<std::vector<std::size_t>>;
    // Lengths 5, 3, 5: index 1 comes first, and the two equal lengths keep their input order, 0
    // before 2.
    EXPECT_EQ(plan_translation_groups({"aaaaa", "bbb", "ccccc"}), (Groups{{1, 0, 2}}));
    EXPECT_EQ(plan_translation_groups({}), Groups{});
    // Byte lengths, not characters: "é" is two bytes.
    EXPECT_EQ(plan_translation_groups({"\xc3\xa9\xc3\xa9", "abc", "", "xy"}), (Groups{{2, 3, 1, 0}}));
    std::vector<std::string> nine;
    for (int i = 9; i >= 1; --i) nine.push_back(std::string(static_cast<std::size_t>(i), 'a'));
    // Lengths run 9 down to 1, so ascending order is indices 8 to 1 in the first group of eight,
    // and the longest, index 0, is left alone in a second group.
    EXPECT_EQ(plan_translation_groups(nine), (Groups{{8, 7, 6, 5, 4, 3, 2, 1}, {0}}));
    // Seventeen equal lengths keep their input order and split 8, 8, 1.
    std::vector<std::string> seventeen(17, "same");
    const Groups groups = plan_translation_groups(seventeen);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(groups[2], std::vector<std::size_t>{16});
}

TEST(PrefixedInputs, JoinsThePrefixWithOneSpace) {
    EXPECT_EQ(prefixed_inputs({"Hello", ""}, std::string(">>fra<<")),
              (std::vector<std::string>{">>fra<< Hello", ">>fra<< "}));
    EXPECT_EQ(prefixed_inputs({"Hello", ""}, std::nullopt), (std::vector<std::string>{"Hello", ""}));
    // An empty prefix is still joined with its space; only a missing prefix leaves the texts as
    // they are.
    EXPECT_EQ(prefixed_inputs({"x"}, std::string("")), std::vector<std::string>{" x"});
}

TEST(CutToPositionLimit, KeepsTheEndToken) {
    using Ids = std::vector<std::int64_t>;
    struct Case {
        Ids ids;
        std::size_t limit;
        Ids expected;
    };
    // The limit counts the last id: a longer list keeps its first limit minus one ids and then its
    // last, so limit 1 leaves only the last id. A limit of 0 leaves the ids untouched, and an
    // empty list stays empty.
    const Case cases[] = {
        {{5, 6, 7, 0}, 4, {5, 6, 7, 0}},
        {{5, 6, 7, 8, 0}, 4, {5, 6, 7, 0}},
        {{5, 6, 7, 8, 0}, 1, {0}},
        {{5, 0}, 0, {5, 0}},
        {{}, 3, {}},
    };
    for (auto [ids, limit, expected] : cases) {
        cut_to_position_limit(ids, limit);
        EXPECT_EQ(ids, expected) << limit;
    }
}

}  // namespace
}  // namespace pagora
