#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <limits>
#include <string>

#include "platform/secure_random.h"

namespace pagora {

Status fill_secure_random(std::span<std::uint8_t> bytes) {
    // The system's preferred generator, without opening an algorithm handle;
    // a request larger than a ULONG is served in parts.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t part = std::min<std::size_t>(bytes.size() - filled, std::numeric_limits<ULONG>::max());
        const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data() + filled, static_cast<ULONG>(part),
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            return fail(std::string("cannot read the random generator: BCryptGenRandom failed with status ") + code);
        }
        filled += part;
    }
    return {};
}

}  // namespace pagora
