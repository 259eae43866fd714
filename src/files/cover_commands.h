#pragma once
// The library's cover images in the data folder.

#include "commands/command_table.h"

namespace pagora {

// cover_read, cover_write, cover_delete.
void register_cover_commands(CommandTable& table);

}  // namespace pagora
