/*
 * Drives the piper_* commands end to end against a local HTTP server that plays the model hub,
 * with PAGORA_MODEL_HUB pointing at it. The voice models are built once per suite by a Python
 * script and echo their inputs back as floats, which read_echo decodes into ids, length, scales
 * and speaker. Each test gets fresh user folders, a server, a fake app holding a PiperState, and a
 * command table. call dispatches through that table, and run flattens replies to strings. Tests
 * then check the answers, the files on disk, hub request counts, progress events and the state's
 * list of loaded voice paths.
 */
#include "tts/piper_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "support/environment.h"
#include "support/fake_app.h"
#include "support/local_http_server.h"
#include "support/python_models.h"
#include "support/temp_dir.h"
#include "support/temp_folders.h"
#include "tts/piper_state.h"
#include "tts/piper_voices.h"
#include "tts/speech_synthesis.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A voice path has five slash-separated parts. Its last part is the voice id, and the voice's two
// files are that path plus ".onnx" and ".onnx.json".
const std::string voice_a = "en/en_US/amy/low/en_US-amy-low";
const std::string voice_b = "en/en_GB/alba/medium/en_GB-alba-medium";
const std::string voice_c = "de/de_DE/thorsten/low/de_DE-thorsten-low";
// The high-quality voice is published with the multi-speaker model.
const std::string voice_m = "en/en_US/libritts/high/en_US-libritts-high";

// The map of every test voice: ids that the echoing models give back.
const json phoneme_map = {{"^", {1}}, {"_", {0}}, {"$", {2}}, {"a", {14}}, {"b", {15}}, {"ə", {59}}};

// These scales (0.5, 1.5, 0.25) differ from the defaults 0.667, 1.0, 0.8 seen when a description
// lacks them. That lets the echoes show which source was used.
json description(int speakers = 1) {
    return {{"phoneme_id_map", phoneme_map},
            {"inference", {{"noise_scale", 0.5}, {"length_scale", 1.5}, {"noise_w", 0.25}}},
            {"audio", {{"sample_rate", 16000}}},
            {"espeak", {{"voice", "en-gb"}}},
            {"num_speakers", speakers}};
}

// What an echoing model answered: the ids, then N, the three scales and, for a
// multi-speaker model, the speaker.
struct Echo {
    std::vector<std::int64_t> ids;
    std::int64_t length = 0;
    std::vector<float> scales;
    std::optional<std::int64_t> speaker;
};

// Decodes little-endian 32-bit floats: byte b of each group of four is shifted left by 8 * b, and
// the bits are copied into a float with memcpy. For example, 00 00 80 3F becomes 1.0f. Trailing
// bytes that do not fill a group of four are dropped.
std::vector<float> floats_of(const Bytes& bytes) {
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
        std::memcpy(&values[i], &bits, 4);
    }
    return values;
}

// The last four values (five for a multi-speaker model) are the length, the three scales and the
// speaker. Everything before them is ids. Seven ids from a single-speaker voice therefore arrive
// as 11 floats, or 44 bytes. A reply shorter than the tail gives an empty Echo.
Echo read_echo(const Bytes& bytes, bool multi_speaker) {
    const std::vector<float> values = floats_of(bytes);
    const std::size_t tail = multi_speaker ? 5 : 4;
    Echo echo;
    if (values.size() < tail) return echo;
    const std::size_t n = values.size() - tail;
    for (std::size_t i = 0; i < n; ++i) echo.ids.push_back(static_cast<std::int64_t>(values[i]));
    echo.length = static_cast<std::int64_t>(values[n]);
    echo.scales.assign(values.begin() + n + 1, values.begin() + n + 4);
    if (multi_speaker) echo.speaker = static_cast<std::int64_t>(values[n + 4]);
    return echo;
}

class PiperCommandsTest : public ::testing::Test {
protected:
    // The models are built once into a temporary folder shared by every test in the suite, and
    // deleted after the last one.
    static void SetUpTestSuite() {
        s_models = new testing::TempDir();
        ASSERT_TRUE(testing::run_model_script("tests/tts/models/make_voice_models.py", s_models->path()));
    }
    static void TearDownTestSuite() {
        delete s_models;
        s_models = nullptr;
    }

    void SetUp() override {
        // The trailing slash lets the hub paths below join onto the server's base. The state is
        // registered before the commands that read it.
        testing::set_environment("PAGORA_MODEL_HUB", server.base() + "/");
        app.states().manage<PiperState>();
        register_piper_commands(table);
    }
    void TearDown() override { testing::clear_environment("PAGORA_MODEL_HUB"); }

    static std::string model_bytes(const char* name) {
        const Bytes bytes = testing::read_bytes(*s_models / name);
        return std::string(bytes.begin(), bytes.end());
    }
    // For example, hub("x.onnx") gives "/rhasspy/piper-voices/resolve/main/x.onnx".
    static std::string hub(const std::string& file) { return "/rhasspy/piper-voices/resolve/main/" + file; }

    // Puts a voice's two files on the local hub.
    void publish(const std::string& path, const char* model = "single.onnx", const json& about = description()) {
        server.serve(hub(path + ".onnx"), model_bytes(model));
        server.serve(hub(path + ".onnx.json"), about.dump());
    }

    // Downloaded voices live under the user data folder at Models/Piper/<voice path>.onnx and
    // .onnx.json.
    fs::path piper() const { return folders.data() / "Models" / "Piper"; }
    fs::path model_file(const std::string& path) const { return piper() / (path + ".onnx"); }
    fs::path description_file(const std::string& path) const { return piper() / (path + ".onnx.json"); }

    // The args are serialized into a JSON request body. A command missing from the table yields a
    // failed reply instead of a crash.
    Reply call(const std::string& command, const json& args) {
        const Command* found = table.find(command);
        if (found == nullptr) return fail("no command " + command);
        return found->body(Request{command, JsonBody{args.dump()}, {}}, app);
    }
    // Flattens a reply into one comparable string: "error: " plus the message, the dumped JSON
    // answer, or "bytes: " plus the size of a binary answer.
    std::string run(const std::string& command, const json& args) {
        Reply reply = call(command, args);
        if (!reply) return "error: " + reply.error();
        if (const auto* value = std::get_if<AnswerJson>(&*reply)) return value->dump();
        return "bytes: " + std::to_string(std::get<Bytes>(*reply).size());
    }
    // PAGORA_TRY returns the command's error as this Result's error. multi_speaker tells read_echo
    // whether a speaker value trails the scales.
    Result<Echo> speak(const std::string& path, const json& args, bool multi_speaker = false) {
        json full = args;
        full["path"] = path;
        PAGORA_TRY(Answer answer, call("piper_speak", full));
        return read_echo(std::get<Bytes>(answer), multi_speaker);
    }

    PiperState& state() { return app.states().get<PiperState>(); }
    // Keeps only the events whose loaded count equals total, so each finished download appears
    // once, in event order.
    std::vector<std::string> progress_files() const {
        std::vector<std::string> files;
        for (const auto& [event, payload] : app.events()) {
            if (event == "model-progress" && payload["loaded"] == payload["total"]) files.push_back(payload["file"]);
        }
        return files;
    }

    static inline testing::TempDir* s_models = nullptr;
    testing::UserFolders folders;
    testing::LocalHttpServer server;
    testing::FakeApp app;
    CommandTable table;
};

TEST_F(PiperCommandsTest, LoadFetchesBothFilesOnceAndAnswersTheVoiceInfo) {
    publish(voice_a);
    // The model is downloaded before the description, as the progress order shows.
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}), R"({"sampleRate":16000,"espeakVoice":"en-gb"})");
    EXPECT_EQ(progress_files(), (std::vector<std::string>{"en_US-amy-low.onnx", "en_US-amy-low.onnx.json"}));
    EXPECT_TRUE(fs::is_regular_file(model_file(voice_a)));
    EXPECT_TRUE(fs::is_regular_file(description_file(voice_a)));
    EXPECT_EQ(state().paths(), std::vector<std::string>{voice_a});

    // The second load is answered from the state, so each hub file has still been requested only
    // once.
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}), R"({"sampleRate":16000,"espeakVoice":"en-gb"})");
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx")), 1);
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx.json")), 1);
}

TEST_F(PiperCommandsTest, LoadAnswersDefaultsForABareDescription) {
    publish(voice_a, "single.onnx", {{"phoneme_id_map", phoneme_map}});
    // A description holding only the phoneme map falls back to a 22050 Hz sample rate, the "en-us"
    // eSpeak voice and scales of 0.667, 1.0 and 0.8. A speaker given to this single-speaker voice
    // is accepted.
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}), R"({"sampleRate":22050,"espeakVoice":"en-us"})");
    auto echo = speak(voice_a, {{"phonemes", "a"}, {"speed", 1}, {"speaker", 3}});
    ASSERT_TRUE(echo.ok()) << echo.error();
    EXPECT_EQ(echo->scales, (std::vector<float>{0.667f, 1.0f, 0.8f}));
}

TEST_F(PiperCommandsTest, KeepsTheTwoNewestLoads) {
    for (const auto& path : {voice_a, voice_b, voice_c}) publish(path);
    for (const auto& path : {voice_a, voice_b, voice_c}) ASSERT_EQ(run("piper_load", {{"path", path}}).front(), '{');
    // The state keeps at most two voices, newest first, so loading C dropped A.
    EXPECT_EQ(state().paths(), (std::vector<std::string>{voice_c, voice_b}));

    // B is loaded: answered from its description, no session is built and the order stays.
    ASSERT_TRUE(speak(voice_b, {{"phonemes", "a"}, {"speed", 1}}).ok());
    EXPECT_EQ(run("piper_load", {{"path", voice_b}}), R"({"sampleRate":16000,"espeakVoice":"en-gb"})");
    EXPECT_EQ(state().paths(), (std::vector<std::string>{voice_c, voice_b}));

    // Using B did not make it newer: loading A again drops B.
    ASSERT_EQ(run("piper_load", {{"path", voice_a}}).front(), '{');
    EXPECT_EQ(state().paths(), (std::vector<std::string>{voice_a, voice_c}));
}

TEST_F(PiperCommandsTest, SpeakPassesIdsLengthsAndScales) {
    publish(voice_a);
    struct Case {
        json phonemes;
        json speed;
        std::vector<std::int64_t> ids;
        float length_scale;
    };
    // The description's length scale is 1.5.
    for (const Case& c : {
             // Each length scale is 1.5 divided by the speed held to 0.5 to 2. Speed 2 and speed 4
             // both give 0.75, speed 0.25 and speed 0.5 give 3.0, and speed 1.5 gives 1.0. In this
             // map "ə" has the single id 59. Integer and floating JSON speeds are both accepted.
             Case{"ab", 1, {1, 0, 14, 0, 15, 0, 2}, 1.5f},
             Case{"a?b", 1.0, {1, 0, 14, 0, 15, 0, 2}, 1.5f},
             Case{"", 1, {1, 0, 2}, 1.5f},
             Case{"əa", 2, {1, 0, 59, 0, 14, 0, 2}, 0.75f},
             Case{"a", 4, {1, 0, 14, 0, 2}, 0.75f},
             Case{"a", 0.25, {1, 0, 14, 0, 2}, 3.0f},
             Case{"a", 0.5, {1, 0, 14, 0, 2}, 3.0f},
             Case{"a", 1.5, {1, 0, 14, 0, 2}, 1.0f},
         }) {
        auto echo = speak(voice_a, {{"phonemes", c.phonemes}, {"speed", c.speed}, {"speaker", nullptr}});
        ASSERT_TRUE(echo.ok()) << c.phonemes << ": " << echo.error();
        EXPECT_EQ(echo->ids, c.ids) << c.phonemes;
        // The echoed length always equals the number of ids sent.
        EXPECT_EQ(echo->length, static_cast<std::int64_t>(c.ids.size())) << c.phonemes;
        EXPECT_EQ(echo->scales, (std::vector<float>{0.5f, c.length_scale, 0.25f})) << c.speed;
    }
}

TEST_F(PiperCommandsTest, SpeakPassesTheSpeakerOnlyToMultiSpeakerVoices) {
    publish(voice_a);
    publish(voice_m, "multi.onnx", description(4));
    struct Case {
        const std::string* path;
        json speaker;
        bool multi_speaker;
        std::optional<std::int64_t> sid;
    };
    for (const Case& c : {
             // A single-speaker voice never receives a speaker, even when one is given. A
             // multi-speaker voice receives 0 when the argument is absent.
             Case{&voice_a, 3, false, std::nullopt},
             Case{&voice_a, nullptr, false, std::nullopt},
             Case{&voice_m, nullptr, true, 0},
             Case{&voice_m, 3, true, 3},
         }) {
        json args = {{"phonemes", "ab"}, {"speed", 1}};
        // A null speaker here means the key is left out of the args altogether.
        if (!c.speaker.is_null()) args["speaker"] = c.speaker;
        auto echo = speak(*c.path, args, c.multi_speaker);
        ASSERT_TRUE(echo.ok()) << *c.path << " " << c.speaker << ": " << echo.error();
        EXPECT_EQ(echo->speaker, c.sid) << *c.path << " " << c.speaker;
        EXPECT_EQ(echo->ids, (std::vector<std::int64_t>{1, 0, 14, 0, 15, 0, 2}));
    }
}

TEST_F(PiperCommandsTest, FirstSpeakDownloadsAndLoadsTheVoice) {
    publish(voice_a);
    // speak on a voice never loaded downloads both files and loads it on the way.
    auto echo = speak(voice_a, {{"phonemes", "b"}, {"speed", 1}});
    ASSERT_TRUE(echo.ok()) << echo.error();
    EXPECT_EQ(echo->ids, (std::vector<std::int64_t>{1, 0, 15, 0, 2}));
    EXPECT_EQ(progress_files(), (std::vector<std::string>{"en_US-amy-low.onnx", "en_US-amy-low.onnx.json"}));
    EXPECT_EQ(state().paths(), std::vector<std::string>{voice_a});
}

TEST_F(PiperCommandsTest, SpeakUsesTheKeptSessionWithoutReadingTheModelAgain) {
    publish(voice_a);
    ASSERT_EQ(run("piper_load", {{"path", voice_a}}).front(), '{');
    // Neither on disk nor on the hub any more: only the kept session can answer.
    fs::remove(model_file(voice_a));
    server.route(hub(voice_a + ".onnx"), {.status = 404});
    for (int chunk = 0; chunk < 3; ++chunk) {
        auto echo = speak(voice_a, {{"phonemes", "ab"}, {"speed", 1}});
        ASSERT_TRUE(echo.ok()) << echo.error();
        EXPECT_EQ(echo->ids, (std::vector<std::int64_t>{1, 0, 14, 0, 15, 0, 2}));
    }
    // The single model request is the one made by the load. The three speaks fetched nothing.
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx")), 1);
    EXPECT_FALSE(fs::exists(model_file(voice_a)));
}

TEST_F(PiperCommandsTest, ADamagedModelIsRemovedSoTheNextLoadFetchesItAgain) {
    server.serve(hub(voice_a + ".onnx"), "this is not an onnx model");
    server.serve(hub(voice_a + ".onnx.json"), description().dump());
    // A model that cannot be opened fails the load with some error other than the path check's.
    // Both downloaded files are removed, so a retry starts from scratch.
    const std::string failure = run("piper_load", {{"path", voice_a}});
    EXPECT_EQ(failure.rfind("error: ", 0), 0u) << failure;
    EXPECT_NE(failure, "error: invalid voice");
    EXPECT_TRUE(state().paths().empty());
    EXPECT_FALSE(fs::exists(model_file(voice_a)));
    EXPECT_FALSE(fs::exists(description_file(voice_a)));

    publish(voice_a);
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}), R"({"sampleRate":16000,"espeakVoice":"en-gb"})");
    // The second model request shows the reload fetched the file again instead of trusting a local
    // copy.
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx")), 2);
    EXPECT_EQ(state().paths(), std::vector<std::string>{voice_a});
}

TEST_F(PiperCommandsTest, BadDescriptionsFailTheLoadAndLeaveTheStateAlone) {
    publish(voice_a);
    ASSERT_EQ(run("piper_load", {{"path", voice_a}}).front(), '{');
    server.serve(hub(voice_b + ".onnx"), model_bytes("single.onnx"));
    server.serve(hub(voice_b + ".onnx.json"), R"({"audio": {"sample_rate": 16000}})");
    server.serve(hub(voice_c + ".onnx"), model_bytes("single.onnx"));
    server.serve(hub(voice_c + ".onnx.json"), "{not json");
    // A description without a phoneme map and one that is not JSON both fail. Voice A stays the
    // only loaded voice.
    EXPECT_EQ(run("piper_load", {{"path", voice_b}}), "error: voice: missing phoneme map");
    EXPECT_EQ(run("piper_load", {{"path", voice_c}}),
              "error: The voice's description is damaged: it is not valid JSON at line 1, column 3.");
    EXPECT_EQ(state().paths(), std::vector<std::string>{voice_a});
}

TEST_F(PiperCommandsTest, ADescriptionThatCannotBeReadIsFetchedAgain) {
    server.serve(hub(voice_a + ".onnx"), model_bytes("single.onnx"));
    // A million nested brackets go past the description reader's depth limit of 64.
    server.serve(hub(voice_a + ".onnx.json"), R"({"phoneme_id_map": )" + std::string(1'000'000, '[') +
                                                  std::string(1'000'000, ']') + "}");
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}),
              "error: The voice's description could not be read: it nests deeper than 64 levels.");
    // Only the unreadable description is removed, so the next load fetches just that file (two
    // description requests, one model request).
    EXPECT_FALSE(fs::exists(description_file(voice_a)));
    EXPECT_TRUE(fs::exists(model_file(voice_a)));
    EXPECT_TRUE(state().paths().empty());

    publish(voice_a);
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}), R"({"sampleRate":16000,"espeakVoice":"en-gb"})");
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx.json")), 2);
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx")), 1);

    // A loaded voice whose description on disk went bad heals the same way.
    testing::write_text(description_file(voice_a), "{not json");
    // Reloading an already loaded voice still reads its description from disk. A damaged copy is
    // therefore caught, removed and fetched again, which makes the third description request.
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}),
              "error: The voice's description is damaged: it is not valid JSON at line 1, column 3.");
    EXPECT_FALSE(fs::exists(description_file(voice_a)));
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}), R"({"sampleRate":16000,"espeakVoice":"en-gb"})");
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx.json")), 3);
}

TEST_F(PiperCommandsTest, RefusesBadPhonemeInputBeforeAnyModelRun) {
    publish(voice_a);
    // Too long: refused before the voice is even fetched.
    EXPECT_EQ(run("piper_speak", {{"path", voice_a}, {"phonemes", std::string(4097, 'a')}, {"speed", 1}}),
              "error: phonemes too long: at most 4096 characters");
    // No model request at all: the length limit is checked before the voice is fetched.
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx")), 0);
    // 4096 "a" give start, pad, 4096 pairs of "a" and pad, and end, which is 4096 * 2 + 3 ids.
    // With the four-float tail, that makes 4 bytes per float.
    EXPECT_EQ(run("piper_speak", {{"path", voice_a}, {"phonemes", std::string(4096, 'a')}, {"speed", 1}}),
              "bytes: " + std::to_string(4 * (4096 * 2 + 3 + 4)));

    // A voice without start, pad and end symbols gives no ids for unknown phonemes.
    publish(voice_b, "single.onnx", {{"phoneme_id_map", {{"a", {14}}}}});
    EXPECT_EQ(run("piper_speak", {{"path", voice_b}, {"phonemes", "xyz"}, {"speed", 1}}),
              "error: voice: no phoneme ids for the text");
    // "x" is skipped and "a" gives id 14: one id plus four tail floats is 5 floats, or 20 bytes.
    EXPECT_EQ(run("piper_speak", {{"path", voice_b}, {"phonemes", "xa"}, {"speed", 1}}), "bytes: 20");
}

TEST_F(PiperCommandsTest, ALaterLoadOfTheSamePathReplacesTheEarlierOne) {
    // Two first loads that raced both build a session; the state keeps one entry.
    const Bytes model = testing::read_bytes(*s_models / "single.onnx");
    const VoiceParameters first{{{U'a', {14}}}, 0.5f, 1.0f, 0.5f, false};
    const VoiceParameters second{{{U'a', {15}}}, 0.5f, 1.0f, 0.5f, false};
    // Loads A, then B, then A again with a different map, directly through load_piper_session, to
    // replay two first loads of the same path.
    for (const auto& [path, parameters] : {std::pair{voice_a, first}, {voice_b, first}, {voice_a, second}}) {
        Status loaded = load_piper_session(state(), path, model, parameters, model_file(path), description_file(path));
        ASSERT_TRUE(loaded.ok()) << loaded.error();
    }
    // A appears once, at the front, with B kept behind it.
    EXPECT_EQ(state().paths(), (std::vector<std::string>{voice_a, voice_b}));
    auto bytes = synthesize_speech(state(), voice_a, U"a", 1.0f, std::nullopt);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    // The second map's id 15 shows the later session replaced the earlier one. No start, pad or
    // end ids appear because this map has none.
    EXPECT_EQ(read_echo(*bytes, false).ids, std::vector<std::int64_t>{15});
}

TEST_F(PiperCommandsTest, SynthesisWithAnEvictedVoiceFails) {
    // With nothing loaded, synthesis fails instead of fetching the voice.
    auto bytes = synthesize_speech(state(), voice_a, U"a", 1.0f, std::nullopt);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), "voice not loaded");
}

TEST_F(PiperCommandsTest, SpeakDecodesItsArguments) {
    struct Case {
        json args;
        std::string answer;
    };
    for (const Case& c : {
             // Decoding errors name the missing or mistyped key and the expected type. A four-part
             // path passes decoding and is then refused by the path check.
             Case{{{"phonemes", "a"}, {"speed", 1}}, "error: command piper_speak missing required key path"},
             Case{{{"path", voice_a}, {"speed", 1}}, "error: command piper_speak missing required key phonemes"},
             Case{{{"path", voice_a}, {"phonemes", "a"}, {"speed", "1"}},
                  "error: invalid args `speed` for command `piper_speak`: invalid type: string \"1\", expected f32"},
             Case{{{"path", voice_a}, {"phonemes", "a"}, {"speed", 1}, {"speaker", 1.5}},
                  "error: invalid args `speaker` for command `piper_speak`: invalid type: floating point `1.5`, "
                  "expected i64"},
             Case{{{"path", "a/b/c/d"}, {"phonemes", "a"}, {"speed", 1}}, "error: invalid voice"},
         }) {
        EXPECT_EQ(run("piper_speak", c.args), c.answer) << c.args;
    }
}

TEST_F(PiperCommandsTest, RefusesPathsThatAreNotFiveSafeParts) {
    // A valid path has exactly five non-empty parts. The rejected cases cover too few parts, too
    // many parts, an empty part, a part starting with a dot, a space, and "..".
    const std::vector<std::string> bad = {"a/b/c/d", "a/b/c/d/e/f", "a//b/c/d", "a/b/.c/d/e", "a/b/c d/d/e",
                                          "../../../../x"};
    for (const std::string& path : bad) {
        EXPECT_EQ(run("piper_load", {{"path", path}}), "error: invalid voice") << path;
        EXPECT_EQ(run("piper_delete", {{"path", path}}), "error: invalid voice") << path;
        EXPECT_EQ(run("piper_sample", {{"path", path}}), "error: invalid voice") << path;
    }
    // piper_installed answers false for each bad path instead of failing the whole call.
    EXPECT_EQ(run("piper_installed", {{"paths", bad}}), "[false,false,false,false,false,false]");
}

TEST_F(PiperCommandsTest, InstalledLooksOnlyAtTheModelFile) {
    EXPECT_EQ(run("piper_installed", {{"paths", json::array()}}), "[]");
    testing::write_text(model_file(voice_a), "model");  // the description is missing
    testing::write_text(description_file(voice_b), "{}");  // only the description
    fs::create_directories(model_file(voice_c));  // a folder, not a file
    // Only a regular file at the model path counts. The description is never looked at, and a
    // folder at the model path gives false.
    EXPECT_EQ(run("piper_installed", {{"paths", {voice_a, voice_b, voice_c, voice_m}}}), "[true,false,false,false]");
    // A single string where an array is expected fails argument decoding.
    EXPECT_EQ(run("piper_installed", {{"paths", voice_a}}),
              "error: invalid args `paths` for command `piper_installed`: invalid type: string \"" + voice_a +
                  "\", expected a sequence");
}

TEST_F(PiperCommandsTest, DeleteUnloadsAndRemovesTheFilesButKeepsSamples) {
    publish(voice_a);
    publish(voice_b);
    // Samples live on the hub under the voice path's first four parts plus samples/, not under the
    // voice id.
    server.serve(hub("en/en_US/amy/low/samples/speaker_0.mp3"), "ID3 sample");
    ASSERT_EQ(run("piper_load", {{"path", voice_a}}).front(), '{');
    ASSERT_EQ(run("piper_load", {{"path", voice_b}}).front(), '{');
    // "ID3 sample" is 10 bytes.
    ASSERT_EQ(run("piper_sample", {{"path", voice_a}}), "bytes: 10");

    EXPECT_EQ(run("piper_delete", {{"path", voice_a}}), "null");
    EXPECT_EQ(state().paths(), std::vector<std::string>{voice_b});
    EXPECT_FALSE(fs::exists(model_file(voice_a)));
    EXPECT_FALSE(fs::exists(description_file(voice_a)));
    // Locally, samples sit under Samples/ and the first four parts of the voice path, so deleting
    // the voice leaves them in place.
    EXPECT_TRUE(fs::exists(piper() / "Samples/en/en_US/amy/low/speaker_0.mp3"));
    EXPECT_TRUE(fs::exists(model_file(voice_b)));
    EXPECT_EQ(run("piper_installed", {{"paths", {voice_a, voice_b}}}), "[false,true]");

    // Neither on disk nor loaded.
    EXPECT_EQ(run("piper_delete", {{"path", voice_c}}), "null");
    // The next load fetches the voice anew.
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}).front(), '{');
    // The reload after deletion made the second model request.
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx")), 2);
}

TEST_F(PiperCommandsTest, SamplesAreDownloadedOnceThenAnsweredFromDisk) {
    server.serve(hub("en/en_US/amy/low/samples/speaker_0.mp3"), "speaker zero");
    server.serve(hub("en/en_US/amy/low/samples/speaker_3.mp3"), "speaker three");
    struct Case {
        json speaker;
        std::string answer;
    };
    for (int round = 0; round < 2; ++round) {
        // A null or absent speaker means speaker_0, so "speaker zero" (12 bytes) comes back.
        // Speaker 3 gives "speaker three" (13 bytes).
        for (const Case& c : {Case{nullptr, "bytes: 12"}, Case{3, "bytes: 13"}}) {
            json args = {{"path", voice_a}, {"speaker", c.speaker}};
            EXPECT_EQ(run("piper_sample", args), c.answer) << c.speaker;
        }
        json absent = {{"path", voice_a}};
        EXPECT_EQ(run("piper_sample", absent), "bytes: 12");
    }
    // The second round is answered from disk: each sample file was requested once.
    EXPECT_EQ(server.requests(hub("en/en_US/amy/low/samples/speaker_0.mp3")), 1);
    EXPECT_EQ(server.requests(hub("en/en_US/amy/low/samples/speaker_3.mp3")), 1);
    EXPECT_EQ(progress_files(), (std::vector<std::string>{"speaker_0.mp3", "speaker_3.mp3"}));
    EXPECT_EQ(testing::read_text(piper() / "Samples/en/en_US/amy/low/speaker_3.mp3"), "speaker three");

    // A missing sample passes the hub's 404 through. Speakers that are negative, fractional, or
    // 2^32 and above fail decoding as u32.
    EXPECT_EQ(run("piper_sample", {{"path", voice_a}, {"speaker", 7}}),
              "error: The server does not have speaker_7.mp3 (error 404).");
    EXPECT_EQ(run("piper_sample", {{"path", voice_a}, {"speaker", -1}}),
              "error: invalid args `speaker` for command `piper_sample`: invalid value: integer `-1`, expected u32");
    EXPECT_EQ(run("piper_sample", {{"path", voice_a}, {"speaker", 1.5}}),
              "error: invalid args `speaker` for command `piper_sample`: invalid type: floating point `1.5`, "
              "expected u32");
    EXPECT_EQ(run("piper_sample", {{"path", voice_a}, {"speaker", 4294967296}}),
              "error: invalid args `speaker` for command `piper_sample`: invalid value: integer `4294967296`, "
              "expected u32");
}

TEST_F(PiperCommandsTest, FetchFailuresPassThroughUnchanged) {
    const std::string voice_id = voice_a.substr(voice_a.rfind('/') + 1);
    // The first load stops at the missing model, so the description is not requested yet.
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}), "error: The server does not have " + voice_id + ".onnx (error 404).");
    server.serve(hub(voice_a + ".onnx"), model_bytes("single.onnx"));
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}),
              "error: The server does not have " + voice_id + ".onnx.json (error 404).");
    // The model fetched by the second load stays on disk; the third load
    // fetches only the description.
    publish(voice_a);
    EXPECT_EQ(run("piper_load", {{"path", voice_a}}).front(), '{');
    // Two model requests are made: the 404 and the successful second load. Two description
    // requests are made: the 404 on the second load and the third load's fetch.
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx")), 2);
    EXPECT_EQ(server.requests(hub(voice_a + ".onnx.json")), 2);
}

}  // namespace
}  // namespace pagora
