/*
 * Puts the run's four managed states into the registry, where commands later reach each one by
 * type through get<T>().
 */
#include "app/managed_states.h"

#include "app/opened_files.h"
#include "manga/manga_state.h"
#include "translate/translate_state.h"
#include "tts/piper_state.h"

namespace pagora {

void register_managed_states(StateRegistry& states) {
    states.manage<OpenedFiles>();
    states.manage<PiperState>();
    states.manage<TranslateState>();
    states.manage<MangaState>();
}

}  // namespace pagora
