/*
 * Fills a byte span from the kernel's getrandom, looping until every byte is written.
 */
#include "platform/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pagora {

Status fill_secure_random(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // An interrupted call is retried; any other failure ends with the system's error text.
            if (errno == EINTR) continue;
            return fail(std::string("cannot read the random generator: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace pagora
