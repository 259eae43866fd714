#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <glib.h>

#include "support/temp_folders.h"

namespace pagora {
namespace {

// Sets or unsets an environment variable for the test's length.
class Environment {
public:
    Environment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Environment() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(RoamingAppDataFolder, FollowsXdgDataHomeThenHome) {
    struct Case {
        const char* data_home;
        const char* home;
        std::optional<std::filesystem::path> folder;
    };
    const Case cases[] = {
        {"/data/home", "/home/u", "/data/home"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {"relative/data", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"/data/home", nullptr, "/data/home"},
    };
    for (const Case& c : cases) {
        Environment data_home("XDG_DATA_HOME", c.data_home);
        Environment home("HOME", c.home);
        EXPECT_EQ(roaming_app_data_folder(), c.folder)
            << (c.data_home ? c.data_home : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

// Without folder settings the fallback to $HOME/Documents is what the
// saving tests see; here the user's settings name another folder.
TEST(DocumentsFolder, FollowsTheUsersFolderSettings) {
    const std::filesystem::path home = testing::test_home();
    testing::write_text(home / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    g_reload_user_special_dirs_cache();
    EXPECT_EQ(documents_folder(), home / "Dokumente");
}

// GLib reads these once per process, so only their first value is seen: the
// web view's settings and caches stay where the launch found them.
TEST(UserStateAndCacheFolders, FollowTheirXdgVariables) {
    Environment state_home("XDG_STATE_HOME", "/state/home");
    Environment cache_home("XDG_CACHE_HOME", "/cache/home");
    EXPECT_EQ(user_state_folder(), std::filesystem::path("/state/home"));
    EXPECT_EQ(user_cache_folder(), std::filesystem::path("/cache/home"));
}

}  // namespace
}  // namespace pagora
