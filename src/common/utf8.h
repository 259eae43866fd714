#pragma once
// UTF-8 checks and lossy decoding over plain byte strings.

#include <string>
#include <string_view>

namespace pagora {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with each invalid sequence (each maximal ill-formed subpart)
// replaced by U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace pagora
