#pragma once
// Where the program's part in the web view's own process lies beside the
// program: in the build folder it is the folder web-extensions next to the
// program; installed under a prefix, the program is <prefix>/bin/pagora and
// its part <prefix>/lib/pagora/web-extensions.

#include <filesystem>
#include <functional>
#include <optional>

namespace pagora {

// The folders tried, in order, for a program in `program_folder`.
inline constexpr const char* kPageExtensionFolders[] = {"web-extensions", "../lib/pagora/web-extensions"};

// The first of kPageExtensionFolders under `program_folder` for which
// `is_folder` answers true, or nothing when none is (the program then runs
// without its part, copying answers into the page itself). Any thread.
std::optional<std::filesystem::path> page_extension_folder(
    const std::filesystem::path& program_folder,
    const std::function<bool(const std::filesystem::path&)>& is_folder);

}  // namespace pagora
