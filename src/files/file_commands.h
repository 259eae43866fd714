#pragma once
// The documents the user names, existence checks and the diagnostics line.

#include "commands/command_table.h"

namespace pagora {

// read_file, files_exist, debug_log.
void register_file_commands(CommandTable& table);

}  // namespace pagora
