#include "app/web_profile.h"

#include <glib.h>

#include "app/app_identity.h"

namespace pagora {

WebProfile web_profile() {
    const std::string identifier(kIdentifier);
    return WebProfile{std::filesystem::path(g_get_user_state_dir()) / identifier / "WebView",
                      std::filesystem::path(g_get_user_cache_dir()) / identifier / "WebView"};
}

}  // namespace pagora
