#pragma once
// Temporary user folders for tests that touch real files.
//
// HOME and XDG_CONFIG_HOME point at one temporary home for the whole test
// program (GLib reads them once per process); XDG_DATA_HOME points at a fresh
// folder for each UserFolders object, so every test starts with no data
// folder. The books folder is emptied for each object too. On Windows the
// roaming application-data and Documents folders are moved there instead, as
// the shell records a move (the user's "User Shell Folders" key), and moved
// back when the object goes.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/path_text.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace pagora::testing {

// Made on first use, removed when the test program ends.
inline const std::filesystem::path& test_home() {
    struct Home {
        std::filesystem::path root = make_temporary_folder("home");
        Home() {
            std::filesystem::create_directories(root / "config");
            set_environment("HOME", path_to_utf8(root));
            set_environment("XDG_CONFIG_HOME", path_to_utf8(root / "config"));
        }
        ~Home() {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    };
    static const Home home;
    return home.root;
}

#ifdef _WIN32

// One value of the shell's record of the user's folders.
class ShellFolderRecord {
public:
    explicit ShellFolderRecord(const wchar_t* name) : m_name(name) { m_before = read(); }
    ~ShellFolderRecord() {
        if (m_before) write(*m_before);
    }
    ShellFolderRecord(const ShellFolderRecord&) = delete;
    ShellFolderRecord& operator=(const ShellFolderRecord&) = delete;

    void write(const std::wstring& folder) const {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        ::RegSetValueExW(key, m_name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }

private:
    static constexpr const wchar_t* key_path =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

    std::optional<std::wstring> read() const {
        wchar_t value[4096];
        DWORD size = sizeof value;
        if (::RegGetValueW(HKEY_CURRENT_USER, key_path, m_name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                                                                     RRF_NOEXPAND, nullptr, value, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return std::wstring(value);
    }

    const wchar_t* m_name;
    std::optional<std::wstring> m_before;
};

#endif

class UserFolders {
public:
    UserFolders() : m_root(make_temporary_folder("data")) {
        test_home();
        std::filesystem::remove_all(documents());
#ifdef _WIN32
        m_roaming.write(m_root.wstring());
        m_documents.write(documents().wstring());
#else
        set_environment("XDG_DATA_HOME", path_to_utf8(m_root));
#endif
    }
    ~UserFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        std::filesystem::remove_all(documents(), ignored);
    }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path data() const { return m_root / "app.pagora.desktop"; }
    std::filesystem::path covers() const { return data() / "Covers"; }
    static std::filesystem::path documents() { return test_home() / "Documents"; }
    static std::filesystem::path books() { return documents() / "Pagora"; }

private:
    std::filesystem::path m_root;
#ifdef _WIN32
    ShellFolderRecord m_roaming{L"AppData"};
    ShellFolderRecord m_documents{L"Personal"};
#endif
};

// The names in a folder as UTF-8, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(path_to_utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pagora::testing
