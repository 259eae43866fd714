#pragma once
// Voice paths and the files and addresses that belong to a voice.
//
// A voice path names a voice everywhere on the native side: five parts
// separated by "/" (language, region, name, quality, voice id), each a safe
// name. It is appended to the voices folder unchanged, so the first four parts
// are nested folders and the last is the base name of the voice's files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace pagora {

// Success when the text has exactly four "/" and each of its five parts passes
// check_safe_name; otherwise "invalid voice".
Status check_voice_path(std::string_view path);

// The voice path without its last part and separator ("en/en_US/amy/low").
// The path must have passed check_voice_path.
std::string_view voice_folder(std::string_view path);

// "speaker_<n>.mp3".
std::string sample_file_name(std::uint32_t speaker);

// Local files under the voices folder.
std::filesystem::path voice_model_file(const std::filesystem::path& piper_dir, std::string_view path);
std::filesystem::path voice_description_file(const std::filesystem::path& piper_dir, std::string_view path);
std::filesystem::path voice_sample_file(const std::filesystem::path& piper_dir, std::string_view path,
                                        std::uint32_t speaker);

// Download addresses under the voice repository's base address (which ends
// with "/").
std::string voice_model_address(std::string_view base, std::string_view path);
std::string voice_description_address(std::string_view base, std::string_view path);
std::string voice_sample_address(std::string_view base, std::string_view path, std::uint32_t speaker);

}  // namespace pagora
