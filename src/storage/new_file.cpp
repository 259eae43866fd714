/*
 * Draws four random bytes and prints them as eight lowercase hexadecimal digits after ".saving-",
 * failing when the random source fails.
 */
#include "storage/new_file.h"

#include <cstdio>

#include "platform/secure_random.h"

namespace pagora {

Result<std::string> hidden_file_name() {
    std::uint8_t drawn[4];
    PAGORA_CHECK(fill_secure_random(drawn));
    char name[32];
    std::snprintf(name, sizeof name, ".saving-%02x%02x%02x%02x", drawn[0], drawn[1], drawn[2], drawn[3]);
    return std::string(name);
}

}  // namespace pagora
