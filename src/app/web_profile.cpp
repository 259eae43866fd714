#include "app/web_profile.h"

#include <string>

#include "app/app_identity.h"
#include "platform/known_folders.h"
#include "storage/file_io.h"

namespace pagora {

WebProfile web_profile() {
    const std::string identifier(kIdentifier);
    return WebProfile{user_state_folder() / identifier / "WebView", user_cache_folder() / identifier / "WebView"};
}

void keep_web_profile_private(const WebProfile& profile) {
    for (const std::filesystem::path& folder : {profile.data, profile.cache}) {
        // The identifier's folder holds the web view's own folder; closing it
        // closes everything the web view writes inside.
        const std::filesystem::path owned = folder.parent_path();
        if (make_directories(folder, Access::user_only).ok()) restrict_to_user(owned);
    }
}

}  // namespace pagora
