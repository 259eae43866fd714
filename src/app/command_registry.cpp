#include "app/command_registry.h"

namespace pagora {

// Each area adds its commands here, one line per area, through a function
// declared in its own header (for example register_storage_commands).
void register_all_commands(CommandTable& table) {
    (void)table;
}

}  // namespace pagora
