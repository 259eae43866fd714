#pragma once
// The per-launch request key: 16 random bytes, written in Z85.

#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"

namespace pagora {

// Z85 (ZeroMQ RFC 32): each big-endian group of four bytes as five base-85
// digits, most significant first. The size must be a multiple of four.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 16 bytes from the system's random generator, Z85-encoded (20 characters).
// Fails with the system's reason when the generator cannot be read.
Result<std::string> new_request_key();

// Compares two keys in time that does not depend on where they differ.
bool keys_match(std::string_view expected, std::string_view given);

}  // namespace pagora
