/*
 * Checks that keep_web_profile_private leaves the profile's data folder and the parents of both
 * the data and cache folders at mode 0700, even when an existing parent was 0755 and the umask is
 * 022.
 */
#include "app/web_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace pagora {
namespace {

// Returns the permission bits, or -1 if stat fails.
int mode_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

TEST(WebProfile, ItsFoldersAreTheUsersAlone) {
    testing::TempDir home;
    const WebProfile profile{home.path() / "state" / "app.pagora.desktop" / "WebView",
                             home.path() / "cache" / "app.pagora.desktop" / "WebView"};
    // The cache's folder was left open to others by an earlier version.
    std::filesystem::create_directories(profile.cache);
    ::chmod(profile.cache.parent_path().c_str(), 0755);
    // A umask of 022 alone would give new folders 0755, so 0700 only results if the call sets the
    // mode itself. The old mask is restored afterwards.
    const mode_t old_mask = ::umask(022);
    keep_web_profile_private(profile);
    ::umask(old_mask);
    for (const auto& folder : {profile.data, profile.data.parent_path(), profile.cache.parent_path()}) {
        EXPECT_EQ(mode_of(folder), 0700) << folder;
    }
}

}  // namespace
}  // namespace pagora
