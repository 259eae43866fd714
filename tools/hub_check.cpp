// pagora_hub_check: runs the program's own model code against the real model
// hub, outside the window. scripts/check-hub.sh drives it on a machine with
// internet; each step downloads what it needs into the data folder (point
// XDG_DATA_HOME at a temporary folder) and prints what the models produced.
//
//   pagora_hub_check translate <model id> <target tag or -> <text>
//   pagora_hub_check read-manga <grey bytes file> <width> <height>
//   pagora_hub_check voice <voice path>
//   pagora_hub_check speak <voice path> <phonemes> <speaker or -> <out.wav>
//
// Finished downloads are listed on standard error, results go to standard
// output. The exit status is 0 on success, 1 with the error text on standard
// error.

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_context.h"
#include "common/utf8.h"
#include "inference/model_store.h"
#include "manga/manga_inference.h"
#include "manga/manga_models.h"
#include "translate/greedy_decoding.h"
#include "translate/translation_models.h"
#include "tts/piper_voices.h"
#include "tts/speech_synthesis.h"

namespace pagora {
namespace {

// The application as the model code sees it, without a window: each
// finished download is printed.
class ConsoleApp : public AppHandle {
public:
    ConsoleApp() {
        m_states.manage<PiperState>();
        m_states.manage<TranslateState>();
        m_states.manage<MangaState>();
    }
    void emit(std::string_view event, const nlohmann::json& payload) override {
        if (event != "model-progress" || payload.value("loaded", 0u) != payload.value("total", 1u)) return;
        std::cerr << "downloaded " << payload.value("file", "") << " (" << payload.value("total", 0u) << " bytes)\n";
    }
    void raise_main_window() override {}
    StateRegistry& states() override { return m_states; }

private:
    StateRegistry m_states;
};

Result<std::vector<std::uint8_t>> read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail(std::string("cannot read ") + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

Status translate(ConsoleApp& app, const std::string& model, const std::string& tag, const std::string& text) {
    TranslateState& state = app.states().get<TranslateState>();
    PAGORA_CHECK(ensure_translation_model(app, state, model));
    auto loaded = state.find(model);
    if (!loaded) return fail("model not loaded");
    const std::optional<std::string> prefix = tag == "-" ? std::nullopt : std::optional<std::string>(tag);
    PAGORA_TRY(auto translations, translate_in_batches(state, *loaded, {text}, prefix));
    std::cout << translations.at(0) << '\n';
    return {};
}

// Detects the text blocks of the page and reads every line of each, as the
// page's manga reading does.
Status read_manga(ConsoleApp& app, const char* file, std::size_t width, std::size_t height) {
    PAGORA_TRY(auto pixels, read_file(file));
    if (pixels.size() != width * height) return fail("the file does not hold width × height grey bytes");
    const GrayImage page{std::move(pixels), width, height};
    MangaState& state = app.states().get<MangaState>();
    PAGORA_CHECK(ensure_manga_models(app, state));
    PAGORA_TRY(auto blocks, detect_blocks(state, page));
    std::cout << blocks.size() << " text block(s)\n";
    for (const DetectedBlock& block : blocks) {
        std::vector<RecognitionFrame> frames;
        for (const LineRect& line : block.lines) frames.push_back({{line[0], line[1], line[2], line[3]}});
        PAGORA_TRY(auto texts, recognize_frames(state, page, frames));
        for (const RecognizedText& text : texts) {
            std::cout << (block.vertical ? "vertical  " : "horizontal") << "  " << text.text << "  (confidence "
                      << text.confidence << ")\n";
        }
    }
    return {};
}

Status describe_voice(ConsoleApp& app, const std::string& path) {
    PAGORA_TRY(VoiceInfo info, ensure_piper_voice(app, app.states().get<PiperState>(), path));
    std::cout << info.espeak_voice << ' ' << info.sample_rate << '\n';
    return {};
}

void put_le(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 16-bit PCM mono from little-endian 32-bit float samples.
Status write_wav(const char* path, const Bytes& samples, std::uint32_t sample_rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return fail(std::string("cannot write ") + path);
    const auto count = static_cast<std::uint32_t>(samples.size() / 4);
    put_le(out, 0x46464952, 4);  // "RIFF"
    put_le(out, 36 + count * 2, 4);
    put_le(out, 0x45564157, 4);  // "WAVE"
    put_le(out, 0x20746d66, 4);  // "fmt "
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 1, 2);
    put_le(out, sample_rate, 4);
    put_le(out, sample_rate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    put_le(out, 0x61746164, 4);  // "data"
    put_le(out, count * 2, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        float sample;
        std::memcpy(&sample, samples.data() + 4 * i, 4);
        sample = std::max(-1.0f, std::min(1.0f, sample));
        put_le(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(sample * 32767.0f)) & 0xFFFF, 2);
    }
    return out ? Status() : fail(std::string("cannot write ") + path);
}

Status speak(ConsoleApp& app, const std::string& path, const std::string& phonemes, const std::string& speaker,
             const char* wav) {
    PiperState& state = app.states().get<PiperState>();
    PAGORA_TRY(VoiceInfo info, ensure_piper_voice(app, state, path));
    const std::optional<std::int64_t> speaker_id =
        speaker == "-" ? std::nullopt : std::optional<std::int64_t>(std::stoll(speaker));
    PAGORA_TRY(Bytes samples, synthesize_speech(state, path, decode_utf8(phonemes), 1.0f, speaker_id));
    PAGORA_CHECK(write_wav(wav, samples, info.sample_rate));
    std::cout << samples.size() / 4 << " samples at " << info.sample_rate << " Hz ("
              << static_cast<double>(samples.size() / 4) / info.sample_rate << " s) written to " << wav << '\n';
    return {};
}

Status run(int argc, char** argv) {
    ConsoleApp app;
    const std::string step = argc > 1 ? argv[1] : "";
    if (step == "translate" && argc == 5) return translate(app, argv[2], argv[3], argv[4]);
    if (step == "read-manga" && argc == 5) return read_manga(app, argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
    if (step == "voice" && argc == 3) return describe_voice(app, argv[2]);
    if (step == "speak" && argc == 6) return speak(app, argv[2], argv[3], argv[4], argv[5]);
    return fail("usage: pagora_hub_check translate <model> <tag|-> <text> | read-manga <file> <width> <height> | "
                "voice <path> | speak <path> <phonemes> <speaker|-> <out.wav>");
}

}  // namespace
}  // namespace pagora

int main(int argc, char** argv) {
    try {
        const pagora::Status status = pagora::run(argc, argv);
        if (status.ok()) return 0;
        std::cerr << status.error() << '\n';
    } catch (const std::exception& error) {  // a number argument that is not one
        std::cerr << error.what() << '\n';
    }
    return 1;
}
