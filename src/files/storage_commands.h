#pragma once
// The synchronous storage commands: documents the user names, existence
// checks, the named-document store, cover images, created books and the
// diagnostics line.

#include "commands/command_table.h"

namespace pagora {

// Registers the file, store, cover and book commands.
void register_storage_commands(CommandTable& table);

}  // namespace pagora
