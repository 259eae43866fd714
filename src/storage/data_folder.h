#pragma once
// The data folder: everything the program keeps for the user.
//
// Layout: the store's documents (history.json, collections.json) directly
// inside; Covers/<id>.jpg; Models/Manga, Models/Translation/<model id>,
// Models/Piper (with Samples); "<name>.<unique>.tmp" beside a file only
// for the moment it is replaced.

#include <filesystem>

#include "common/result.h"

namespace pagora {

// The roaming application-data folder joined with the application identifier,
// with its Covers folder created (and every missing folder above it). Resolved
// anew at every call, so a folder deleted while the program runs comes back.
// Texts: "unknown path" when the user's folders cannot be told, or the
// system's text from creating Covers. Any thread.
Result<std::filesystem::path> data_dir();

}  // namespace pagora
