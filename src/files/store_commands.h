#pragma once
// The named-document store: small UTF-8 documents in the data folder.

#include "commands/command_table.h"

namespace pagora {

// store_read, store_write, store_delete, store_copy.
void register_store_commands(CommandTable& table);

}  // namespace pagora
