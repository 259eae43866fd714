#pragma once
// Created books, saved as new files in the user's documents folder.

#include "commands/command_table.h"

namespace pagora {

// write_book.
void register_book_commands(CommandTable& table);

}  // namespace pagora
