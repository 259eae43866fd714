/*
 * Tests parse_voice_config on JSON voice descriptions. Absent or mistyped optional fields fall
 * back to defaults: noise 0.667, length 1, noise_w 0.8, 22050 Hz, "en-us" and a single speaker.
 * The phoneme map is read leniently but capped in size and nesting. Damaged input gets a fixed
 * text that says where reading stopped.
 */
#include "tts/voice_config.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

Result<VoiceConfig> parse(std::string_view text) {
    // Views the string's characters as bytes without copying, so the text must outlive the call.
    return parse_voice_config(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(ParseVoiceConfig, TakesTheDefaultsForAbsentSections) {
    auto config = parse(R"({"phoneme_id_map": {}})");
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_FLOAT_EQ(config->noise_scale, 0.667f);
    EXPECT_FLOAT_EQ(config->length_scale, 1.0f);
    EXPECT_FLOAT_EQ(config->noise_w, 0.8f);
    EXPECT_FALSE(config->multi_speaker);
    // With no audio or espeak section, the info reports 22050 Hz and "en-us".
    EXPECT_EQ(voice_info_json(voice_info(*config)), (nlohmann::ordered_json{{"sampleRate", 22050}, {"espeakVoice", "en-us"}}));
}

TEST(ParseVoiceConfig, ReadsEveryField) {
    auto config = parse(R"({
        "phoneme_id_map": {"a": [14]},
        "inference": {"noise_scale": 0.5, "length_scale": 2, "noise_w": 0.25},
        "audio": {"sample_rate": 16000},
        "espeak": {"voice": "de"},
        "num_speakers": 4})");
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_FLOAT_EQ(config->noise_scale, 0.5f);
    EXPECT_FLOAT_EQ(config->length_scale, 2.0f);
    EXPECT_FLOAT_EQ(config->noise_w, 0.25f);
    // num_speakers of 4 is above 1, so the voice counts as multi-speaker.
    EXPECT_TRUE(config->multi_speaker);
    EXPECT_EQ(voice_info_json(voice_info(*config)), (nlohmann::ordered_json{{"sampleRate", 16000}, {"espeakVoice", "de"}}));
}

TEST(ParseVoiceConfig, WrongTypesTakeTheDefaults) {
    struct Case {
        const char* extra;
        std::uint32_t sample_rate;
        const char* espeak_voice;
        bool multi_speaker;
        float noise_scale;
    };
    for (const Case& c : {
             // Each case adds one mistyped or out-of-range field, and parsing still succeeds with
             // just that field at its default. The sample rate must be a whole number that fits 32
             // unsigned bits: -1, 22050.5 and 4294967296 all fail this. num_speakers turns
             // multi-speaker on only as a whole number above 1.
             Case{R"("audio": {"sample_rate": -1})", 22050, "en-us", false, 0.667f},
             Case{R"("audio": {"sample_rate": 22050.5})", 22050, "en-us", false, 0.667f},
             Case{R"("audio": {"sample_rate": 4294967296})", 22050, "en-us", false, 0.667f},
             Case{R"("audio": {"sample_rate": "16000"})", 22050, "en-us", false, 0.667f},
             Case{R"("audio": 16000)", 22050, "en-us", false, 0.667f},
             Case{R"("espeak": {"voice": 3})", 22050, "en-us", false, 0.667f},
             Case{R"("inference": {"noise_scale": "0.1"})", 22050, "en-us", false, 0.667f},
             Case{R"("inference": [0.1])", 22050, "en-us", false, 0.667f},
             Case{R"("num_speakers": 1)", 22050, "en-us", false, 0.667f},
             Case{R"("num_speakers": 2)", 22050, "en-us", true, 0.667f},
             Case{R"("num_speakers": -3)", 22050, "en-us", false, 0.667f},
             Case{R"("num_speakers": 2.5)", 22050, "en-us", false, 0.667f},
             Case{R"("num_speakers": "2")", 22050, "en-us", false, 0.667f},
         }) {
        // Each fragment is spliced in after a valid empty map, so the one extra field is the only
        // thing that varies.
        auto config = parse(std::string(R"({"phoneme_id_map": {}, )") + c.extra + "}");
        ASSERT_TRUE(config.ok()) << c.extra << ": " << config.error();
        EXPECT_EQ(config->sample_rate, c.sample_rate) << c.extra;
        EXPECT_EQ(config->espeak_voice, c.espeak_voice) << c.extra;
        EXPECT_EQ(config->multi_speaker, c.multi_speaker) << c.extra;
        EXPECT_FLOAT_EQ(config->noise_scale, c.noise_scale) << c.extra;
    }
}

TEST(ParseVoiceConfig, ReadsThePhonemeMapLeniently) {
    // Keys that are not exactly one character ("ab", "") are dropped. 'ɪ' and 'ˈ' take more than
    // one UTF-8 byte yet count as one character. Within a list, only integers that fit int64
    // survive: 2.5, "x" and 9223372036854775808 vanish, while -4 and 9223372036854775807 stay. A
    // value that is not a list ("5") leaves its symbol with an empty list.
    auto config = parse(R"({"phoneme_id_map": {
        "ab": [9], "": [8], "a": [1, 2.5, "x", 3, -4, 9223372036854775807, 9223372036854775808],
        "b": "5", "ɪ": [30], "ˈ": [120]}})");
    ASSERT_TRUE(config.ok()) << config.error();
    const PhonemeIdMap expected{
        {U'a', {1, 3, -4, 9223372036854775807}},
        {U'b', {}},
        {U'ɪ', {30}},
        {U'ˈ', {120}},
    };
    EXPECT_EQ(config->phoneme_id_map, expected);
}

TEST(ParseVoiceConfig, RefusesDescriptionsWithoutAMap) {
    // A root that is not an object, a missing key, and a map given as an array or null all produce
    // the same error.
    for (const char* text : {R"({})", R"({"phoneme_id_map": [1]})", R"({"phoneme_id_map": null})", R"([])",
                             R"("phoneme_id_map")"}) {
        auto config = parse(text);
        ASSERT_FALSE(config.ok()) << text;
        EXPECT_EQ(config.error(), "voice: missing phoneme map") << text;
    }
}

TEST(ParseVoiceConfig, BoundsWhatTheDescriptionCouldMakeSynthesisAllocate) {
    // Builds a map of `symbols` distinct one-character keys, each holding `ids` copies of 1, so
    // the size caps can be hit exactly.
    auto map_of = [](std::size_t symbols, std::size_t ids) {
        nlohmann::json map = nlohmann::json::object();
        for (std::size_t i = 0; i < symbols; ++i) {
            // One CJK character each, in three-byte UTF-8.
            const std::size_t c = 0x4E00 + i;
            // Code points from 0x4E00 up to 0x4E00 + 4096 stay below 0x10000, so each one fits
            // three UTF-8 bytes. The lead byte 1110xxxx carries the top four bits and two 10xxxxxx
            // bytes carry six bits each.
            const std::string key{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                  static_cast<char>(0x80 | (c & 0x3F))};
            map[key] = std::vector<int>(ids, 1);
        }
        return nlohmann::json{{"phoneme_id_map", map}}.dump();
    };
    struct Case {
        std::string text;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {map_of(4096, 1), ""},
        {map_of(4097, 1), "voice: phoneme map holds 4097 symbols, at most 4096"},
        {map_of(1, 64), ""},
        {map_of(1, 100'000), "voice: phoneme map gives 100000 ids for one symbol, at most 64"},
        {R"({"phoneme_id_map": {}, "x": )" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}",
         "The voice's description could not be read: it nests deeper than 64 levels."},
    };
    for (const Case& c : cases) {
        auto config = parse(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(config.ok()) << config.error();
            continue;
        }
        ASSERT_FALSE(config.ok());
        EXPECT_EQ(config.error(), c.error);
    }
}

TEST(ParseVoiceConfig, SaysWhereADamagedDescriptionFails) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "The voice's description is damaged: it breaks off at line 1, column 1, before its end."},
        {"{", "The voice's description is damaged: it breaks off at line 1, column 2, before its end."},
        {"not json", "The voice's description is damaged: it is not valid JSON at line 1, column 2."},
        {"{\"phoneme_id_map\": {}} trailing",
         "The voice's description is damaged: it is not valid JSON at line 1, column 26."},
    };
    for (const auto& [text, error] : cases) {
        auto config = parse(text);
        ASSERT_FALSE(config.ok()) << text;
        EXPECT_EQ(config.error(), error);
    }
}

}  // namespace
}  // namespace pagora
