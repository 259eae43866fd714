#pragma once
// Bytes from the operating system's cryptographic random generator: keys
// and names that another program must not be able to guess.

#include <cstdint>
#include <span>

#include "common/result.h"

namespace pagora {

// Fills every byte of `bytes`, or fails with "cannot read the random
// generator: " and the system's reason. Any thread.
Status fill_secure_random(std::span<std::uint8_t> bytes);

}  // namespace pagora
