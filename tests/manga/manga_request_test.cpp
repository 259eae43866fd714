/*
 * Tests reading a grey image from a raw request and parsing the frame header. The image checks run
 * in a fixed order: body type, width header, height header, number parsing, then the size checks,
 * each with an exact error text. Frames keep at most five values each, must be finite and may
 * number at most kMostFrames.
 */
#include "manga/manga_request.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

Request raw_request(std::size_t body_size, Headers headers) {
    // Every body byte is 7, so only the byte count matters.
    return Request{"manga_detect", RawBody{Bytes(body_size, 7)}, std::move(headers)};
}

TEST(ReadGrayImage, ChecksInOrderWithExactTexts) {
    struct Case {
        const char* name;
        Request request;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"4 × 3 with 12 bytes", raw_request(12, {{"x-width", "4"}, {"x-height", "3"}}), ""},
        {"header names in any case", raw_request(12, {{"X-Height", "3"}, {"X-Width", "4"}}), ""},
        {"4 × 4 with 12 bytes", raw_request(12, {{"x-width", "4"}, {"x-height", "4"}}), "invalid image"},
        {"width 0, empty body", raw_request(0, {{"x-width", "0"}, {"x-height", "3"}}), "invalid image"},
        {"height 0", raw_request(0, {{"x-width", "3"}, {"x-height", "0"}}), "invalid image"},
        {"JSON body first", Request{"manga_detect", JsonBody{"{}"}, {}}, "expected binary body"},
        {"width before height", raw_request(12, {}), "missing header x-width"},
        {"height missing", raw_request(12, {{"x-width", "4"}}), "missing header x-height"},
        {"width empty", raw_request(12, {{"x-width", ""}, {"x-height", "3"}}), "cannot parse integer from empty string"},
        {"width not a number", raw_request(12, {{"x-width", "4px"}}), "invalid digit found in string"},
        {"height too large", raw_request(12, {{"x-width", "4"}, {"x-height", "99999999999999999999"}}),
         "number too large to fit in target type"},
        {"product overflows", raw_request(0, {{"x-width", "4294967296"}, {"x-height", "4294967296"}}),
         "invalid image"},
        {"side above the limit", raw_request(16385, {{"x-width", "16385"}, {"x-height", "1"}}), "invalid image"},
        {"side at the limit", raw_request(16384 * 2, {{"x-width", "2"}, {"x-height", "16384"}}), ""},
    };
    for (const Case& c : cases) {
        auto image = read_gray_image(c.request);
        if (c.error.empty()) {
            ASSERT_TRUE(image.ok()) << c.name << ": " << image.error();
            // An accepted image holds exactly width × height pixels.
            EXPECT_EQ(image->pixels.size(), image->width * image->height) << c.name;
        } else {
            ASSERT_FALSE(image.ok()) << c.name;
            EXPECT_EQ(image.error(), c.error) << c.name;
        }
    }
}

TEST(ParseFrames, ArraysOfNumbers) {
    auto frames = parse_frames("[[10, 20], [1.5, 2, 3, 4, 0, 99, 100], []]");
    ASSERT_TRUE(frames.ok()) << frames.error();
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ((*frames)[0].values, (std::vector<float>{10, 20}));
    // Seven values are given and the first five kept; shorter and empty frames are kept as they
    // are.
    EXPECT_EQ((*frames)[1].values, (std::vector<float>{1.5f, 2, 3, 4, 0}));
    EXPECT_TRUE((*frames)[2].values.empty());
    auto empty = parse_frames("[]");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(ParseFrames, Refusals) {
    struct Case {
        std::string header;
        std::string error;
    };
    const Case cases[] = {
        {R"({"x": 1})", "invalid type: map, expected a sequence"},
        {"[1, 2]", "invalid type: integer `1`, expected a sequence"},
        {R"([[1, "2"]])", "invalid type: string \"2\", expected f32"},
        {"[[1, null]]", "invalid type: null, expected f32"},
        {"[[1, 1e39]]", "frame 0 holds a value that is not a finite number"},
        {"[[0], [1, 2, 3, 4, -1e39]]", "frame 1 holds a value that is not a finite number"},
    };
    for (const Case& c : cases) {
        auto frames = parse_frames(c.header);
        ASSERT_FALSE(frames.ok()) << c.header;
        EXPECT_EQ(frames.error(), c.error) << c.header;
    }
    // Values after the fifth are not read.
    EXPECT_TRUE(parse_frames("[[1, 2, 3, 4, 5, 1e39]]").ok());
    auto not_json = parse_frames("[[1,");
    ASSERT_FALSE(not_json.ok());
    // Malformed JSON reports the parser's own message, which contains "parse error".
    EXPECT_NE(not_json.error().find("parse error"), std::string::npos) << not_json.error();
}

TEST(ParseFrames, FrameCountIsBounded) {
    std::string header = "[";
    // Builds exactly kMostFrames frames of [1]; one more must be refused.
    for (std::size_t i = 0; i < kMostFrames; ++i) header += i ? ",[1]" : "[1]";
    auto at_limit = parse_frames(header + "]");
    ASSERT_TRUE(at_limit.ok());
    EXPECT_EQ(at_limit->size(), kMostFrames);
    auto over = parse_frames(header + ",[1]]");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "too many frames: 4097, at most 4096");
}

}  // namespace
}  // namespace pagora
