#include "tts/piper_voices.h"

#include <optional>

#include "inference/model_store.h"
#include "inference/ort_env.h"
#include "inference/ort_session.h"
#include "tts/voice_path.h"

namespace pagora {

namespace {

struct VoiceFiles {
    std::filesystem::path model;
    std::filesystem::path description;
};

Result<VoiceFiles> voice_files(std::string_view path) {
    PAGORA_CHECK(check_voice_path(path));
    PAGORA_TRY(std::filesystem::path dir, piper_dir());
    return VoiceFiles{voice_model_file(dir, path), voice_description_file(dir, path)};
}

// A description that cannot be read is deleted, so that the next load
// downloads it again.
Result<VoiceConfig> fetch_description(AppHandle& app, std::string_view path, const VoiceFiles& files) {
    PAGORA_TRY(ModelBytes description,
               fetch_model_file(app, voice_description_address(piper_hub_base(), path), files.description));
    Result<VoiceConfig> config = parse_voice_config(description);
    if (!config) {
        std::error_code ignored;
        std::filesystem::remove(files.description, ignored);
    }
    return config;
}

// Fetches the model and the description (in that order) and loads the voice
// unless another load put it in the state meanwhile. The description's values.
Result<VoiceConfig> fetch_and_load(AppHandle& app, PiperState& state, std::string_view path,
                                   const VoiceFiles& files) {
    PAGORA_TRY(ModelBytes model, fetch_model_file(app, voice_model_address(piper_hub_base(), path), files.model));
    PAGORA_TRY(VoiceConfig config, fetch_description(app, path, files));
    if (!state.contains(path)) {
        PAGORA_CHECK(load_piper_session(state, path, model, voice_parameters(config), files.model,
                                        files.description));
    }
    return config;
}

}  // namespace

Result<VoiceInfo> ensure_piper_voice(AppHandle& app, PiperState& state, std::string_view path) {
    PAGORA_TRY(VoiceFiles files, voice_files(path));
    if (state.contains(path)) {
        PAGORA_TRY(VoiceConfig config, fetch_description(app, path, files));
        return voice_info(config);
    }
    PAGORA_TRY(VoiceConfig config, fetch_and_load(app, state, path, files));
    return voice_info(config);
}

Status ensure_piper_voice_loaded(AppHandle& app, PiperState& state, std::string_view path) {
    PAGORA_TRY(VoiceFiles files, voice_files(path));
    if (state.contains(path)) return {};
    PAGORA_CHECK(fetch_and_load(app, state, path, files));
    return {};
}

Status load_piper_session(PiperState& state, std::string_view path, std::span<const std::uint8_t> model,
                          VoiceParameters parameters, const std::filesystem::path& model_file,
                          const std::filesystem::path& description_file) {
    PAGORA_CHECK(init_ort_env());
    // A chunk is one long run, asked for while the page is busy starting to
    // read: threads that sleep between its parts leave the cores to it.
    Result<Session> session = session_from_bytes(model, nullptr, ThreadWait::sleep);
    if (!session) {
        std::error_code ignored;
        std::filesystem::remove(model_file, ignored);
        std::filesystem::remove(description_file, ignored);
        return fail(std::move(session).error());
    }
    state.insert(LoadedVoice{std::string(path), std::move(session).value(), std::move(parameters)});
    return {};
}

}  // namespace pagora
