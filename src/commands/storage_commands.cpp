/*
 * Fills one table with the file, store, cover and book commands, in that order. A name added twice
 * keeps the later body.
 */
#include "commands/storage_commands.h"

#include "commands/book_commands.h"
#include "commands/cover_commands.h"
#include "commands/file_commands.h"
#include "commands/store_commands.h"

namespace pagora {

void register_storage_commands(CommandTable& table) {
    register_file_commands(table);
    register_store_commands(table);
    register_cover_commands(table);
    register_book_commands(table);
}

}  // namespace pagora
