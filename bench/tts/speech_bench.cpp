// Speech synthesis with a voice of a low-quality voice's size: session load
// time, the real-time factor of one 160-character chunk run directly on the
// session, and what piper_speak adds to that run in the same process.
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

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The phonemes of a 160-character English sentence.
const char* chunk =
    "ðə kwˈɪk bɹˈaʊn fˈɑːks dʒˈʌmps ˌoʊvɚ ðə lˈeɪzi dˈɑːɡ, ænd ðə ɹˈɛst ʌv ðə pˈæk wˈɑːtʃt ɪt ɡˈoʊ ˈoʊvɚ "
    "ðə hˈɪl, θˈɪŋkɪŋ ɪt wʌz ɐ vˈɛɹi stɹˈeɪndʒ θˈɪŋ tə dˈuː.";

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
    std::printf("model %.1f MB, chunk %zu phoneme characters\n", model.size() / 1e6, phonemes.size());

    // Direct: a state holding the one voice, synthesised without the command.
    PiperState direct;
    auto start = Clock::now();
    auto session = session_from_bytes(model);
    if (!session) {
        std::fprintf(stderr, "%s\n", session.error().c_str());
        return 1;
    }
    std::printf("session load: %.3f s\n", seconds_since(start));
    direct.insert(LoadedVoice{"bench/voice/shape/low/voice", std::move(session).value(), voice_parameters(*config)});

    const int runs = 7;
    std::vector<double> direct_times;
    std::size_t samples = 0;
    for (int i = 0; i < runs + 1; ++i) {
        start = Clock::now();
        auto bytes = synthesize_speech(direct, "bench/voice/shape/low/voice", phonemes, 1.0f, std::nullopt);
        const double took = seconds_since(start);
        if (!bytes) {
            std::fprintf(stderr, "%s\n", bytes.error().c_str());
            return 1;
        }
        samples = bytes->size() / 4;
        if (i > 0) direct_times.push_back(took);  // the first run warms the session up
    }
    const double audio_seconds = static_cast<double>(samples) / config->sample_rate;
    const double direct_median = median(direct_times);
    std::printf("audio: %zu samples = %.2f s at %u Hz\n", samples, audio_seconds, config->sample_rate);
    std::printf("direct run: median %.3f s, real-time factor %.3f\n", direct_median, direct_median / audio_seconds);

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
        start = Clock::now();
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
