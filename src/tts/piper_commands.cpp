/*
 * Handlers for the voice commands, working on the application's PiperState and the voice folder
 * from piper_dir. Every voice path passes check_voice_path before it names a file, and
 * piper_installed turns a failed check into false rather than an error. Speech and samples are
 * answered as raw bytes.
 */
#include "tts/piper_commands.h"

#include <filesystem>
#include <limits>

#include "common/utf8.h"
#include "inference/model_store.h"
#include "tts/phoneme_ids.h"
#include "tts/piper_voices.h"
#include "tts/speech_synthesis.h"
#include "tts/voice_path.h"

namespace pagora {

namespace {

PiperState& piper_state(AppHandle& app) { return app.states().get<PiperState>(); }

// `speaker` as an unsigned 32-bit number; null or absent is speaker 0.
Result<std::uint32_t> sample_speaker(const Arguments& args, std::string_view command) {
    const auto& json = args.json();
    auto found = json.find("speaker");
    if (found == json.end() || found->is_null()) return 0u;
    auto invalid = [&](const std::string& reason) {
        return fail("invalid args `speaker` for command `" + std::string(command) + "`: " + reason);
    };
    // Non-negative integers reach this branch; 4294967295 is kept, and 4294967296 or more is
    // refused.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return invalid("invalid value: integer `" + found->dump() + "`, expected u32");
        }
        return static_cast<std::uint32_t>(value);
    }
    // Only negative integers such as -1 are left here; floats such as 1.5, and strings, fall
    // through to the type mismatch.
    if (found->is_number_integer()) return invalid("invalid value: integer `" + found->dump() + "`, expected u32");
    return invalid(type_mismatch(*found, "u32"));
}

Reply piper_load(const Request& request, AppHandle& app) {
    PAGORA_TRY(Arguments args, Arguments::from(request));
    PAGORA_TRY(std::string path, args.string("path"));
    PAGORA_TRY(VoiceInfo info, ensure_piper_voice(app, piper_state(app), path));
    return Answer(voice_info_json(info));
}

Reply piper_installed(const Request& request, AppHandle&) {
    PAGORA_TRY(Arguments args, Arguments::from(request));
    PAGORA_TRY(std::vector<std::string> paths, args.strings("paths"));
    PAGORA_TRY(std::filesystem::path dir, piper_dir());
    AnswerJson answer = AnswerJson::array();
    for (const std::string& path : paths) {
        std::error_code ignored;
        // The check short-circuits, so a bad path gives false without touching the file system; a
        // stat error also counts as false.
        answer.push_back(check_voice_path(path).ok() &&
                         std::filesystem::is_regular_file(voice_model_file(dir, path), ignored));
    }
    return Answer(std::move(answer));
}

Reply piper_delete(const Request& request, AppHandle& app) {
    PAGORA_TRY(Arguments args, Arguments::from(request));
    PAGORA_TRY(std::string path, args.string("path"));
    PAGORA_CHECK(check_voice_path(path));
    // PiperState holds its lock through a synthesis, so this waits for a running one before the
    // files are removed.
    piper_state(app).remove(path);
    PAGORA_TRY(std::filesystem::path dir, piper_dir());
    std::error_code ignored;
    // Errors are ignored, so deleting a voice whose files are already gone still answers null.
    std::filesystem::remove(voice_model_file(dir, path), ignored);
    std::filesystem::remove(voice_description_file(dir, path), ignored);
    return Answer(AnswerJson(nullptr));
}

Reply piper_sample(const Request& request, AppHandle& app) {
    PAGORA_TRY(Arguments args, Arguments::from(request));
    PAGORA_TRY(std::string path, args.string("path"));
    // The speaker is read before the path is checked, so a bad speaker is reported first.
    PAGORA_TRY(std::uint32_t speaker, sample_speaker(args, request.command));
    PAGORA_CHECK(check_voice_path(path));
    PAGORA_TRY(std::filesystem::path dir, piper_dir());
    // Each speaker has its own sample address and its own local file.
    PAGORA_TRY(ModelBytes bytes, fetch_model_file(app, voice_sample_address(piper_hub_base(), path, speaker),
                                                  voice_sample_file(dir, path, speaker)));
    return Answer(Bytes(std::move(bytes)));
}

Reply piper_speak(const Request& request, AppHandle& app) {
    PAGORA_TRY(Arguments args, Arguments::from(request));
    PAGORA_TRY(std::string path, args.string("path"));
    PAGORA_TRY(std::string phoneme_text, args.string("phonemes"));
    PAGORA_TRY(double speed, args.number("speed"));
    // Unlike piper_sample, the speaker here is read as an optional integer and passed on as it is
    // to synthesize_speech.
    PAGORA_TRY(std::optional<std::int64_t> speaker, args.optional_integer("speaker"));
    // Refused before anything is fetched or loaded for it.
    const std::u32string phonemes = decode_utf8(phoneme_text);
    // The limit counts Unicode scalar values after decoding, not UTF-8 bytes, so 4096 two-byte
    // characters pass.
    PAGORA_CHECK(check_phoneme_length(phonemes));
    PiperState& state = piper_state(app);
    PAGORA_CHECK(ensure_piper_voice_loaded(app, state, path));
    PAGORA_TRY(Bytes samples, synthesize_speech(state, path, phonemes, static_cast<float>(speed), speaker));
    return Answer(std::move(samples));
}

}  // namespace

// piper_installed and piper_delete run synchronously, since they only test or remove files and the
// list entry.
void register_piper_commands(CommandTable& table) {
    table.add_async("piper_load", piper_load);
    table.add_sync("piper_installed", piper_installed);
    table.add_sync("piper_delete", piper_delete);
    table.add_async("piper_sample", piper_sample);
    table.add_async("piper_speak", piper_speak);
}

}  // namespace pagora
