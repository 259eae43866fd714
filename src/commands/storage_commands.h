#pragma once
// The synchronous storage commands: documents the user names, existence
// checks, the named-document store, cover images, created books and the
// diagnostics line.

#include "commands/command_table.h"

namespace pagora {

// read_file, files_exist, debug_log.
void register_file_commands(CommandTable& table);
// store_read, store_write, store_delete.
void register_store_commands(CommandTable& table);
// cover_read, cover_write, cover_delete.
void register_cover_commands(CommandTable& table);
// write_book.
void register_book_commands(CommandTable& table);

// All of the above.
void register_storage_commands(CommandTable& table);

}  // namespace pagora
