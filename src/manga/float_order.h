#pragma once
// The total order of 32-bit floats: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN.
// A strict weak order even when NaN turns up, unlike the built-in operators.

#include <bit>
#include <cstdint>

namespace pagora {

inline std::int32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    // Negative floats order backwards by their bits: flip all but the sign.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

inline bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

}  // namespace pagora
