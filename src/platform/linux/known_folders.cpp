/*
 * Resolves per-user folders from XDG environment variables and GLib's user directories, and the
 * program's own folder from /proc/self/exe. Unset or relative variables are ignored, so the data
 * and documents folders are either absolute or absent.
 */
#include "platform/known_folders.h"

#include <cstdlib>
#include <string_view>

#include <glib.h>

namespace pagora {

namespace {

// An environment variable's value when it holds an absolute path.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    // A value not starting with '/' counts as unset.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_folder() {
    if (auto data_home = absolute_from_environment("XDG_DATA_HOME")) return data_home;
    // With XDG_DATA_HOME unset or relative, falls back to the default under HOME. For example,
    // HOME=/home/a gives /home/a/.local/share.
    if (auto home = absolute_from_environment("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> documents_folder() {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents != nullptr && documents[0] == '/') return std::filesystem::path(documents);
    if (auto home = absolute_from_environment("HOME")) return *home / "Documents";
    return std::nullopt;
}

std::filesystem::path user_state_folder() { return g_get_user_state_dir(); }

std::filesystem::path user_cache_folder() { return g_get_user_cache_dir(); }

std::optional<std::filesystem::path> program_folder() {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    // If the link cannot be read, there is no program folder.
    if (failed || program.empty()) return std::nullopt;
    return program.parent_path();
}

}  // namespace pagora
