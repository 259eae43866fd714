#pragma once
// Fetching a voice's files and loading it into PiperState.

#include <filesystem>
#include <span>
#include <string_view>

#include "commands/command_context.h"
#include "tts/piper_state.h"
#include "tts/voice_config.h"

namespace pagora {

// Makes sure both voice files are on disk and the voice is in the state, and
// answers what the page needs to phonemise and play it. A voice that is
// already loaded is not fetched again: only its description is read, for the
// answer. A description that cannot be read is deleted, so that the next
// call downloads it again. Texts: "invalid voice", data_dir's text, those of
// fetch_model_file and parse_voice_config, the runtime's message.
// Blocks; runs on the pool for blocking work.
Result<VoiceInfo> ensure_piper_voice(AppHandle& app, PiperState& state, std::string_view path);

// As ensure_piper_voice, for synthesis: nothing at all is read when the voice
// is loaded.
Status ensure_piper_voice_loaded(AppHandle& app, PiperState& state, std::string_view path);

// Builds the voice's session from its model bytes and puts it at the front of
// the state. When the bytes make no session, the model and description files
// are removed, so that the next use downloads them again instead of failing
// on the same damaged file forever. Texts: the runtime's message.
Status load_piper_session(PiperState& state, std::string_view path, std::span<const std::uint8_t> model,
                          VoiceParameters parameters, const std::filesystem::path& model_file,
                          const std::filesystem::path& description_file);

}  // namespace pagora
