/*
 * Fills one command table with the file, store, cover and book command groups, calling each
 * group's registration in that order.
 */
#include "files/files_registry.h"

#include "files/book_commands.h"
#include "files/cover_commands.h"
#include "files/file_commands.h"
#include "files/store_commands.h"

namespace pagora {

void register_files_commands(CommandTable& table) {
    register_file_commands(table);
    register_store_commands(table);
    register_cover_commands(table);
    register_book_commands(table);
}

}  // namespace pagora
