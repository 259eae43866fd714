/*
 * Picks the first candidate folder, joined to the program folder, that the passed-in is_folder
 * predicate accepts.
 */
#include "app/page_extension_folder.h"

namespace pagora {

std::optional<std::filesystem::path> page_extension_folder(
    const std::filesystem::path& program_folder,
    const std::function<bool(const std::filesystem::path&)>& is_folder) {
    for (const char* relative : kPageExtensionFolders) {
        // lexically_normal folds "..": a program folder /usr/bin gives
        // /usr/lib/pagora/web-extensions without touching the file system.
        const std::filesystem::path folder = (program_folder / relative).lexically_normal();
        if (is_folder(folder)) return folder;
    }
    return std::nullopt;
}

}  // namespace pagora
