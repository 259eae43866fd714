#pragma once
// SHA-256 (FIPS 180-4) of a byte string, for checking downloaded files
// against the digests they were published with.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pagora {

class Sha256 {
public:
    Sha256();
    // Adds bytes to the message; may be called any number of times.
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything added so far. The object is spent afterwards.
    std::array<std::uint8_t, 32> finish();
    // The same digest as 64 lower-case hexadecimal digits.
    std::string finish_hex();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_filled = 0;
    std::uint64_t m_length = 0;
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace pagora
