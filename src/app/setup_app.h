#pragma once
// The setup hook: runs once on the main thread after the window "main" exists.

#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"

namespace pagora {

// The folders under Models that nothing reads any more, removed at every start.
inline constexpr const char* kLegacyModelFolders[] = {"Kokoro-82M", "VOICEVOX", "PocketTTS"};

// Removes each legacy folder under <data_folder>/Models with everything in it,
// in order; a missing folder or a failed removal is skipped.
void remove_legacy_model_folders(const std::filesystem::path& data_folder);

// Removes the legacy folders and hands the command line's documents to the
// page. `arguments` are the process's arguments after the executable's own
// path; relative ones are resolved against `working_folder`. Never fails.
void setup_app(Application& app, const std::vector<std::string>& arguments,
               const std::filesystem::path& working_folder);

}  // namespace pagora
