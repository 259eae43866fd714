#pragma once
// The natural-voice commands: piper_load, piper_installed, piper_delete,
// piper_sample and piper_speak. They use the PiperState of the application's
// managed states.

#include "commands/command_table.h"

namespace pagora {

void register_piper_commands(CommandTable& table);

}  // namespace pagora
