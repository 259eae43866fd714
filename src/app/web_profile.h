#pragma once
// Where the web view keeps its own profile (local storage with the interface
// settings, and its caches).
//
// The profile sits in folders named after the identifier, apart from the
// app's data folder: local storage under the user's state folder
// ($XDG_STATE_HOME, ~/.local/state), which persists like data but belongs to
// this machine, and the caches under $XDG_CACHE_HOME. Kept out of the data
// folder, the web view's files can never collide with a stored document's
// name, and clearing the cache never loses the settings.

#include <filesystem>

namespace pagora {

struct WebProfile {
    std::filesystem::path data;
    std::filesystem::path cache;
};

WebProfile web_profile();

}  // namespace pagora
