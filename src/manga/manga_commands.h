#pragma once
// The commands of manga text reading: manga_installed, manga_detect and
// manga_read.

#include "commands/command_table.h"

namespace pagora {

// manga_installed (synchronous, no arguments) -> whether all four model files
// are on disk. manga_detect (raw grey body, x-width, x-height) -> the page's
// blocks in reading order. manga_read (the same and x-frames) -> one
// {text, confidence} per frame, in frame order. Both model commands fetch and
// load the models on first use; they need MangaState among the managed states.
void register_manga_commands(CommandTable& table);

}  // namespace pagora
