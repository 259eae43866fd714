#pragma once
// The commands of the files layer, added to the table together: the
// documents the user names, existence checks and the diagnostics line, the
// named-document store, cover images and created books.

#include "commands/command_table.h"

namespace pagora {

// Registers the file, store, cover and book commands.
void register_files_commands(CommandTable& table);

}  // namespace pagora
