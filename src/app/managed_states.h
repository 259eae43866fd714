#pragma once

#include "commands/state_registry.h"

namespace pagora {

// Creates the managed states of the run, in this order: OpenedFiles,
// PiperState, TranslateState, MangaState.
void register_managed_states(StateRegistry& states);

}  // namespace pagora
