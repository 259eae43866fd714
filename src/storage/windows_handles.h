#pragma once
// Renames and deletions by handle on Windows, with the meaning Linux gives
// them: a file that others hold open (with delete sharing) is still replaced
// or removed at once, and they go on reading what they opened.

#include <filesystem>

namespace pagora {

// Answers 0 or the GetLastError code. `replace` lets an existing target go.
unsigned long rename_like_linux(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

// Answers 0 or the GetLastError code; a missing file is ERROR_FILE_NOT_FOUND,
// a folder error_directory_not_supported (platform/windows/windows_error_text.h)
// and is left in place.
unsigned long delete_like_linux(const std::filesystem::path& file);

}  // namespace pagora
