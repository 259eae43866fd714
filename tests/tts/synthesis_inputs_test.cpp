/*
 * Tests that synthesis_inputs turns text into ids framed by the voice's start, pad and end ids. It
 * checks that the speaker id is passed only to multi-speaker voices and that text giving no ids is
 * refused. It also checks samples_to_bytes.
 */
#include "tts/synthesis_inputs.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace pagora {
namespace {

// With this default map, "a" becomes 1, 0, 14, 0, 2: start '^', pad '_', the id of 'a', pad again,
// end '$'.
VoiceParameters voice(bool multi_speaker, PhonemeIdMap map = {{U'^', {1}}, {U'_', {0}}, {U'$', {2}}, {U'a', {14}}}) {
    return VoiceParameters{std::move(map), 0.667f, 1.0f, 0.8f, multi_speaker};
}

TEST(SynthesisInputs, PassTheSpeakerOnlyToMultiSpeakerVoices) {
    struct Case {
        bool multi_speaker;
        std::optional<std::int64_t> speaker;
        std::optional<std::int64_t> expected;
    };
    for (const Case& c : {
             Case{false, 3, std::nullopt},
             Case{false, std::nullopt, std::nullopt},
             Case{true, std::nullopt, 0},
             Case{true, 3, 3},
         }) {
        auto inputs = synthesis_inputs(voice(c.multi_speaker), U"a", 1.0f, c.speaker);
        ASSERT_TRUE(inputs.ok()) << inputs.error();
        EXPECT_EQ(inputs->speaker_id, c.expected) << c.multi_speaker << " " << c.speaker.value_or(-1);
        EXPECT_EQ(inputs->ids, (std::vector<std::int64_t>{1, 0, 14, 0, 2}));
        EXPECT_FLOAT_EQ(inputs->scales[1], 1.0f);
    }
}

TEST(SynthesisInputs, RefuseAnEmptyIdList) {
    // Only 'a' has ids, so "bc" yields none and is refused, while "ba" passes because 'a' still
    // gives an id.
    auto inputs = synthesis_inputs(voice(false, {{U'a', {14}}}), U"bc", 1.0f, std::nullopt);
    ASSERT_FALSE(inputs.ok());
    EXPECT_EQ(inputs.error(), "voice: no phoneme ids for the text");
    EXPECT_TRUE(synthesis_inputs(voice(false, {{U'a', {14}}}), U"ba", 1.0f, std::nullopt).ok());
}

TEST(SamplesToBytes, WritesLittleEndianFloats) {
    const float samples[] = {1.0f, -2.5f, 0.0f};
    // 1.0f is 0x3F800000 and -2.5f is 0xC0200000, each written lowest byte first.
    EXPECT_EQ(samples_to_bytes(samples), (Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0, 0, 0, 0}));
    EXPECT_TRUE(samples_to_bytes({}).empty());
}

}  // namespace
}  // namespace pagora
