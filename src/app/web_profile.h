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

// Creates the profile's folders for the user alone (0700), and closes the
// ones an earlier version left open to others: local storage holds the
// interface's settings and the paths of books made from other files. Best
// effort: a folder that cannot be made is left to the web view.
void keep_web_profile_private(const WebProfile& profile);

}  // namespace pagora
