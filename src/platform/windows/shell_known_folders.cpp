// The user's folders as the shell knows them. Asked at every call, so that a
// folder the user moves while the program runs is seen by the next call.
// The shell is asked for the folder it names, not for one that exists: a
// Documents or application-data folder that is missing is made by the code
// that writes there, as on Linux.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "platform/known_folders.h"

namespace pagora {

namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(found) && path != nullptr && path[0] != L'\0') folder = std::filesystem::path(path);
    // The shell allocates the text even when it fails.
    CoTaskMemFree(path);
    return folder;
}

// The user's local application data, or the temporary folder without one.
std::filesystem::path local_app_data_folder() {
    if (auto folder = known_folder(FOLDERID_LocalAppData)) return *folder;
    std::error_code failed;
    return std::filesystem::temp_directory_path(failed);
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_folder() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> documents_folder() { return known_folder(FOLDERID_Documents); }

std::filesystem::path user_state_folder() { return local_app_data_folder(); }

std::filesystem::path user_cache_folder() { return local_app_data_folder(); }

std::optional<std::filesystem::path> program_folder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        // Cut to the buffer: try again with room for longer paths.
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace pagora
