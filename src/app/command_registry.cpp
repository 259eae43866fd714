#include "app/command_registry.h"

#include "app/opened_files.h"
#include "files/files_registry.h"
#include "manga/manga_commands.h"
#include "translate/translate_commands.h"
#include "tts/piper_commands.h"

namespace pagora {

// Each area adds its commands here, one line per area, through a function
// declared in its own header (for example register_files_commands).
void register_all_commands(CommandTable& table) {
    register_files_commands(table);
    register_opened_files_commands(table);
    register_translate_commands(table);
    register_piper_commands(table);
    register_manga_commands(table);
}

}  // namespace pagora
