// Speech synthesis with a voice of a low-quality voice's size: session load
// time, the real-time factor of one 160-character chunk and of the listen
// benchmark's first chunk run directly on the session, with intra-op threads
// that spin and that sleep, and what piper_speak adds to the run in the same
// process.
//
// Usage: build/tts_speech_bench [model folder = bench/results/voice-shape]
// Make the folder first with bench/tts/make_voice_shape_model.py.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/utf8.h"
#include "inference/ort_session.h"
#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "tts/piper_commands.h"
#include "tts/piper_state.h"
#include "tts/speech_synthesis.h"
#include "tts/voice_config.h"
#include "support/bench_timing.h"

using namespace pagora;
using bench::Clock;
using bench::median;
using bench::seconds_since;

namespace {

// The phonemes of a 160-character English sentence.
const char* chunk =
    "ðə kwˈɪk bɹˈaʊn fˈɑːks dʒˈʌmps ˌoʊvɚ ðə lˈeɪzi dˈɑːɡ, ænd ðə ɹˈɛst ʌv ðə pˈæk wˈɑːtʃt ɪt ɡˈoʊ ˈoʊvɚ "
    "ðə hˈɪl, θˈɪŋkɪŋ ɪt wʌz ɐ vˈɛɹi stɹˈeɪndʒ θˈɪŋ tə dˈuː.";

// The phonemes of the first chunk that bench/tts/listen-start.mjs reads.
const char* first_chunk = "tʃˈæptɚ wˈʌn ðə kwˈɪk bɹˈaʊn fˈɑːks dʒˈʌmps ˌoʊvɚ ðə lˈeɪzi dˈɑːɡ,";

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : PAGORA_SOURCE_DIR "/bench/results/voice-shape";
    const Bytes model = testing::read_bytes(folder / "voice.onnx");
    const Bytes about = testing::read_bytes(folder / "voice.onnx.json");
    if (model.empty() || about.empty()) {
        std::fprintf(stderr, "no voice in %s; run bench/tts/make_voice_shape_model.py first\n", folder.c_str());
        return 1;
    }
    auto config = parse_voice_config(about);
    if (!config) {
        std::fprintf(stderr, "%s\n", config.error().c_str());
        return 1;
    }
    const std::u32string phonemes = decode_utf8(chunk);
    const std::u32string first = decode_utf8(first_chunk);
    std::printf("model %.1f MB, chunk %zu phoneme characters\n", model.size() / 1e6, phonemes.size());

    // Direct: a state holding the voice twice, once with intra-op threads that
    // spin and once with threads that sleep (what a loaded voice has), run in
    // turn so that both see the same load.
    PiperState direct;
    const std::vector<std::pair<const char*, ThreadWait>> waits{{"spin", ThreadWait::spin}, {"sleep", ThreadWait::sleep}};
    for (const auto& [name, wait] : waits) {
        auto start = Clock::now();
        auto session = session_from_bytes(model, nullptr, wait);
        if (!session) {
            std::fprintf(stderr, "%s\n", session.error().c_str());
            return 1;
        }
        std::printf("session load (%s): %.3f s\n", name, seconds_since(start));
        direct.insert(LoadedVoice{std::string("bench/voice/shape/low/") + name, std::move(session).value(),
                                  voice_parameters(*config)});
    }

    const int runs = 7;
    std::size_t samples = 0;
    for (const auto& [label, text] : {std::pair{"160-character chunk", phonemes}, std::pair{"first chunk", first}}) {
        std::vector<std::vector<double>> times(waits.size());
        for (int i = 0; i < runs + 1; ++i) {
            for (std::size_t w = 0; w < waits.size(); ++w) {
                const auto start = Clock::now();
                auto bytes = synthesize_speech(direct, std::string("bench/voice/shape/low/") + waits[w].first, text,
                                               1.0f, std::nullopt);
                const double took = seconds_since(start);
                if (!bytes) {
                    std::fprintf(stderr, "%s\n", bytes.error().c_str());
                    return 1;
                }
                samples = bytes->size() / 4;
                if (i > 0) times[w].push_back(took);  // the first run warms the session up
            }
        }
        const double audio_seconds = static_cast<double>(samples) / config->sample_rate;
        std::printf("%s: %zu samples = %.2f s at %u Hz\n", label, samples, audio_seconds, config->sample_rate);
        for (std::size_t w = 0; w < waits.size(); ++w) {
            const double took = median(times[w]);
            std::printf("  direct run, threads that %s: median %.3f s, real-time factor %.3f\n", waits[w].first, took,
                        took / audio_seconds);
        }
    }
    std::vector<double> direct_times;
    for (int i = 0; i < runs + 1; ++i) {
        const auto start = Clock::now();
        auto bytes = synthesize_speech(direct, "bench/voice/shape/low/sleep", phonemes, 1.0f, std::nullopt);
        if (!bytes) return 1;
        if (i > 0) direct_times.push_back(seconds_since(start));
    }
    const double direct_median = median(direct_times);

    // Through piper_speak: the voice files in a temporary data folder, loaded
    // by the first call.
    testing::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::filesystem::path voice = data / "app.pagora.desktop/Models/Piper/bench/voice/shape/low/voice";
    std::filesystem::create_directories(voice.parent_path());
    std::filesystem::copy_file(folder / "voice.onnx", voice.string() + ".onnx");
    std::filesystem::copy_file(folder / "voice.onnx.json", voice.string() + ".onnx.json");
    testing::FakeApp app;
    app.states().manage<PiperState>();
    CommandTable table;
    register_piper_commands(table);
    const Command* speak = table.find("piper_speak");
    const nlohmann::json args = {{"path", "bench/voice/shape/low/voice"}, {"phonemes", chunk}, {"speed", 1}};
    const Request request{"piper_speak", JsonBody{args.dump()}, {}};
    std::vector<double> command_times;
    for (int i = 0; i < runs + 1; ++i) {
        const auto start = Clock::now();
        Reply reply = speak->body(request, app);
        const double took = seconds_since(start);
        if (!reply) {
            std::fprintf(stderr, "%s\n", reply.error().c_str());
            return 1;
        }
        if (i == 0) std::printf("first piper_speak (reads and loads the voice): %.3f s\n", took);
        else command_times.push_back(took);
    }
    const double command_median = median(command_times);
    std::printf("piper_speak: median %.3f s, overhead over the direct run %.1f ms (%.1f %%)\n", command_median,
                (command_median - direct_median) * 1e3, 100.0 * (command_median - direct_median) / direct_median);
    return 0;
}
