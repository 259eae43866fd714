#pragma once

#include "commands/command_table.h"

namespace pagora {

// Adds every command of the program to the table.
void register_all_commands(CommandTable& table);

}  // namespace pagora
