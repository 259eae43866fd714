#pragma once
// The user's well-known folders on this desktop, and the program's own.
//
// The data and documents lookups read the environment at every call, so a
// folder moved or an environment changed while the program runs is seen by
// the next call. The state and cache folders are read once per process.

#include <filesystem>
#include <optional>

namespace pagora {

// The per-user application-data folder that follows the user: $XDG_DATA_HOME
// when it is an absolute path, otherwise $HOME/.local/share. Nothing when
// neither can be told. Any thread.
std::optional<std::filesystem::path> roaming_app_data_folder();

// The user's documents folder: the XDG documents folder when the user's
// folder settings name one, otherwise $HOME/Documents. Nothing when neither
// can be told. Any thread.
std::optional<std::filesystem::path> documents_folder();

// The per-user folder for state that persists like data but belongs to this
// machine: $XDG_STATE_HOME, otherwise $HOME/.local/state. Any thread.
std::filesystem::path user_state_folder();

// The per-user cache folder: $XDG_CACHE_HOME, otherwise $HOME/.cache. Any
// thread.
std::filesystem::path user_cache_folder();

// The folder that holds the running program's executable; nothing when the
// system cannot tell. Any thread.
std::optional<std::filesystem::path> program_folder();

}  // namespace pagora
