/*
 * Checks the known-folder lookups against what Windows records for the current user. The roaming
 * and local application data folders must equal the APPDATA and LOCALAPPDATA environment values,
 * and documents must be an absolute folder named Documents. program_folder must be the folder of
 * this executable. The second test rewrites entries in the user's User Shell Folders key to show
 * that each call reads the current setting, even for a folder that does not exist, and then writes
 * the earlier path back.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/known_folders.h"

namespace pagora {
namespace {

// An unset variable gives an empty path, which no real folder equals, so the comparison fails
// instead of dereferencing null.
std::filesystem::path environment_folder(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

TEST(ShellKnownFolders, AreTheUsersFoldersAsTheShellNamesThem) {
    ASSERT_TRUE(roaming_app_data_folder().has_value());
    EXPECT_EQ(*roaming_app_data_folder(), environment_folder(L"APPDATA"));
    EXPECT_EQ(user_state_folder(), environment_folder(L"LOCALAPPDATA"));
    EXPECT_EQ(user_cache_folder(), environment_folder(L"LOCALAPPDATA"));
    ASSERT_TRUE(documents_folder().has_value());
    EXPECT_TRUE(documents_folder()->is_absolute());
    EXPECT_EQ(documents_folder()->filename(), "Documents");
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    EXPECT_EQ(program_folder(), std::filesystem::path(program).parent_path());
}

// Moves a folder the way the shell records a move: in the user's
// "User Shell Folders" key, under the folder's registry name.
bool record_folder(const wchar_t* name, const std::filesystem::path& folder) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                      0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring text = folder.wstring();
    // The size counts the terminating null in bytes of wide characters: a 10-character path is
    // stored as 22 bytes. REG_EXPAND_SZ lets a stored path hold environment variables.
    const LONG set = RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

TEST(ShellKnownFolders, AFolderMovedWhileRunningIsSeenByTheNextCall) {
    struct Case {
        const wchar_t* registry_name;
        std::function<std::optional<std::filesystem::path>()> lookup;
    };
    const Case cases[] = {
        {L"AppData", roaming_app_data_folder},
        {L"Personal", documents_folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::filesystem::path(c.registry_name).string());
        // The path before the move is kept so that it can be written back at the end.
        const auto before = c.lookup();
        ASSERT_TRUE(before.has_value());
        const std::filesystem::path moved = std::filesystem::temp_directory_path() / (L"moved-" + std::wstring(c.registry_name));
        std::filesystem::create_directories(moved);
        ASSERT_TRUE(record_folder(c.registry_name, moved));
        // The lookup is called again after the registry write, with nothing else between, so no
        // value is held from the earlier call.
        EXPECT_EQ(c.lookup(), moved);
        // One that does not exist yet is named all the same: what writes
        // there makes it.
        const std::filesystem::path missing = moved / L"not-made-yet";
        ASSERT_TRUE(record_folder(c.registry_name, missing));
        EXPECT_EQ(c.lookup(), missing);
        EXPECT_FALSE(std::filesystem::exists(missing));
        // Writing the earlier path back restores the user's setting before the temporary folder is
        // removed.
        ASSERT_TRUE(record_folder(c.registry_name, *before));
        EXPECT_EQ(c.lookup(), before);
        std::filesystem::remove_all(moved);
    }
}

}  // namespace
}  // namespace pagora
