/*
 * Tests check_voice_path, which accepts only five non-empty slash-separated parts made of limited
 * characters and of limited length. It also tests the helpers that derive local file paths and hub
 * addresses from such a path.
 */
#include "tts/voice_path.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

TEST(CheckVoicePath, AcceptsFiveSafeParts) {
    // Dots inside a part are allowed; only a part starting with "." is refused.
    for (const char* path : {"en/en_US/amy/low/en_US-amy-low", "a/b/c/d/e", "de/de_DE/thorsten/medium/x.y"}) {
        EXPECT_TRUE(check_voice_path(path).ok()) << path;
    }
}

TEST(CheckVoicePath, RefusesEverythingElseWithOneText) {
    // A 128-character part is too long.
    const std::string long_part(128, 'a');
    // Every refusal returns the same "invalid voice" text, so the message never says which rule
    // failed.
    for (const std::string& path : std::vector<std::string>{
             "a/b/c/d",            // three "/"
             "a/b/c/d/e/f",        // five "/"
             "a//b/c/d",           // empty part
             "a/b/c/d/",           // empty last part
             "/a/b/c/d",           // empty first part
             "a/b/.c/d/e",         // part starting with "."
             "a/b/../d/e",         // parent folder
             "a/b/c d/d/e",        // space
             "a/b/c/d/e\\f",       // backslash
             "a/b/c/d/" + long_part,
             "",
         }) {
        Status status = check_voice_path(path);
        ASSERT_FALSE(status.ok()) << path;
        EXPECT_EQ(status.error(), "invalid voice") << path;
    }
}

TEST(VoiceFiles, FollowTheVoicePath) {
    const std::filesystem::path dir = "/data/Models/Piper";
    const std::string path = "en/en_US/amy/low/en_US-amy-low";
    // The folder is the path without its last part. The model adds ".onnx" and the description
    // ".onnx.json". Samples are named by speaker number, under "Samples" locally but under
    // "samples" on the hub.
    EXPECT_EQ(voice_folder(path), "en/en_US/amy/low");
    EXPECT_EQ(voice_model_file(dir, path), "/data/Models/Piper/en/en_US/amy/low/en_US-amy-low.onnx");
    EXPECT_EQ(voice_description_file(dir, path), "/data/Models/Piper/en/en_US/amy/low/en_US-amy-low.onnx.json");
    EXPECT_EQ(voice_sample_file(dir, path, 3), "/data/Models/Piper/Samples/en/en_US/amy/low/speaker_3.mp3");

    const std::string base = "http://127.0.0.1:1/voices/resolve/main/";
    EXPECT_EQ(voice_model_address(base, path), base + "en/en_US/amy/low/en_US-amy-low.onnx");
    EXPECT_EQ(voice_description_address(base, path), base + "en/en_US/amy/low/en_US-amy-low.onnx.json");
    EXPECT_EQ(voice_sample_address(base, path, 0), base + "en/en_US/amy/low/samples/speaker_0.mp3");
}

}  // namespace
}  // namespace pagora
