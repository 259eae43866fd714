/*
 * Tests the JSON forms of floats, detected blocks and recognized texts. Floats take the shortest
 * text that reads back as the same float, and non-finite values become null. Block keys keep a
 * fixed order with pieces nested per line, and texts list text before confidence.
 */
#include "manga/manga_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace pagora {
namespace {

TEST(FloatJson, ShortestFormThatReadsBackAsTheSameFloat) {
    struct Case {
        float value;
        std::string text;
    };
    const Case cases[] = {
        {0.1f, "0.1"},
        {12.0f, "12"},
        {0.0f, "0"},
        {-3.5f, "-3.5"},
        {1.024f, "1.024"},
        {16777216.0f, "16777216"},
        {3.4028235e38f, "3.4028235e+38"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(float_json(c.value).dump(), c.text) << c.text;
}

TEST(MangaJson, KeysInTheirOrder) {
    DetectedBlock block;
    block.x = 1.5f;
    block.y = 2;
    block.w = 30;
    block.h = 0.1f;
    block.vertical = true;
    block.char_size = 6;
    block.lines = {{1, 2, 3, 4}};
    EXPECT_EQ(block_json(block).dump(),
              R"({"x":1.5,"y":2,"w":30,"h":0.1,"vertical":true,"charSize":6,"lines":[[1,2,3,4]],"pieces":[]})");
    block.pieces = {{{1, 2, 3, 4, 0}, {5, 6, 7, 8, 0}}};
    // One list of five-value pieces per line, nested inside pieces.
    EXPECT_EQ(block_json(block)["pieces"].dump(), "[[[1,2,3,4,0],[5,6,7,8,0]]]");

    EXPECT_EQ(recognized_texts_json({{"猫", 0.75f}, {"", 0}}).dump(),
              R"([{"text":"猫","confidence":0.75},{"text":"","confidence":0}])");
    EXPECT_EQ(blocks_json({}).dump(), "[]");
}

}  // namespace
}  // namespace pagora
