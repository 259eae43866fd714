#pragma once
// The translation commands: translate_load, translate_download and
// translate_texts (asynchronous), translate_installed and translate_delete
// (synchronous).

#include "commands/command_table.h"

namespace pagora {

void register_translate_commands(CommandTable& table);

}  // namespace pagora
