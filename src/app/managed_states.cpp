#include "app/managed_states.h"

namespace pagora {

void register_managed_states(StateRegistry& states) {
    // states.manage<OpenedFiles>();
    // states.manage<PiperState>();
    // states.manage<TranslateState>();
    // states.manage<MangaState>();
    (void)states;
}

}  // namespace pagora
