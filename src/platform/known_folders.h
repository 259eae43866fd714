#pragma once
// The user's well-known folders on this desktop, and the program's own.
//
// The data and documents lookups ask at every call (the environment on
// Linux, the shell on Windows), so a folder moved or an environment changed
// while the program runs is seen by the next call. On Linux the state and
// cache folders are read once per process. A folder named need not exist:
// callers make what they write into.

#include <filesystem>
#include <optional>

namespace pagora {

// The per-user application-data folder that follows the user: $XDG_DATA_HOME
// when it is an absolute path, otherwise $HOME/.local/share; on Windows the
// roaming application-data known folder. Nothing when neither can be told.
// Any thread.
std::optional<std::filesystem::path> roaming_app_data_folder();

// The user's documents folder: the XDG documents folder when the user's
// folder settings name one, otherwise $HOME/Documents; on Windows the
// Documents known folder. Nothing when neither can be told. Any thread.
std::optional<std::filesystem::path> documents_folder();

// The per-user folder for state that persists like data but belongs to this
// machine: $XDG_STATE_HOME, otherwise $HOME/.local/state; on Windows the
// local application-data known folder. Any thread.
std::filesystem::path user_state_folder();

// The per-user cache folder: $XDG_CACHE_HOME, otherwise $HOME/.cache; on
// Windows, which keeps caches with local data, the local application-data
// known folder. Any thread.
std::filesystem::path user_cache_folder();

// The folder that holds the running program's executable; nothing when the
// system cannot tell. Any thread.
std::optional<std::filesystem::path> program_folder();

}  // namespace pagora
