#include "app/web_profile.h"

#include <string>

#include "app/app_identity.h"
#include "platform/known_folders.h"

namespace pagora {

WebProfile web_profile() {
    const std::string identifier(kIdentifier);
    return WebProfile{user_state_folder() / identifier / "WebView", user_cache_folder() / identifier / "WebView"};
}

}  // namespace pagora
