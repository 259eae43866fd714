/*
 * Checks the steps from decoder output to shown text. Token ids become a string through the
 * vocabulary, and the string is cleaned of white space and dot runs. A list of probabilities
 * averages to a confidence, with zero for none.
 */
#include "manga/text_cleanup.h"

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "support/utf8_readings.h"

namespace pagora {
namespace {

TEST(TokensToText, SkipsSpecialAndUnknownIdsAndLeadingHashes) {
    // Ids 0 to 4 are special and never written, and id 9 is an empty token. Leading hashes are cut
    // however many there are while inner ones stay, as "####猫" and "で##ある" show.
    const std::vector<std::string> vocabulary{"[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]", "吾輩", "##は", "####猫",
                                              "で##ある", ""};
    struct Case {
        std::vector<std::int64_t> ids;
        std::string text;
    };
    const Case cases[] = {
        {{2, 5, 6, 7, 8, 3}, "吾輩は猫で##ある"},
        {{2, 3, 5}, ""},                  // the end id comes first
        {{2, 0, 1, 4, 5, 10, 99, -1}, "吾輩"},  // ids below 5 and outside the vocabulary
        {{5, 6}, "は"},                   // the first id is the start id and is skipped
        {{2, 9, 5, 3, 0, 0}, "吾輩"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_to_text(c.ids, vocabulary), c.text) << c.text;
}

TEST(CleanText, Rules) {
    struct Case {
        std::string in;
        std::string out;
    };
    // White space of every kind is dropped. A dot or middle dot at the start goes, a lone dot
    // after text becomes a middle dot, and runs of two or more dots of either kind become ASCII
    // dots, as does the ellipsis character.
    const Case cases[] = {
        {"そう … です", "そう...です"},
        {"あ\tい\nう\u3000え\u00a0お\u2028か\u202fき\u205fく\u1680け\u200aこ\u0085さ\r\v\f", "あいうえおかきくけこさ"},
        {"はい.", "はい・"},
        {".はい", "はい"},
        {"・はい", "はい"},
        {"・・・", "..."},
        {".・.", "..."},
        {"え..?", "え..?"},
        {"え・・", "え.."},
        {"ああ。", "ああ。"},
        {"a\u200bb", "a\u200bb"},  // zero width space is not white space
        {std::string("a\0.b", 4), "a・b"},
        {std::string(".\0.", 3), ""},
        {"\u2026", "..."},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_text(c.in), c.out) << c.in;
}

TEST(CleanText, ReadsMalformedBytesAsEveryOtherReaderDoes) {
    for (const testing::Utf8Reading& reading : testing::utf8_readings()) {
        // Malformed UTF-8 must decode to the same code points as the shared readings list gives.
        EXPECT_EQ(clean_text(reading.bytes), encode_utf8(reading.code_points)) << reading.what;
    }
}

TEST(MeanConfidence, MeanOrZero) {
    EXPECT_EQ(mean_confidence({}), 0.0f);
    const std::vector<float> probabilities{0.5f, 1.0f, 0.0f, 0.25f};
    // (0.5 + 1 + 0 + 0.25) / 4 = 0.4375.
    EXPECT_FLOAT_EQ(mean_confidence(probabilities), 0.4375f);
}

}  // namespace
}  // namespace pagora
