#pragma once
// Unicode scalar values of UTF-8 text.

#include <string>
#include <string_view>

namespace pagora {

// Decodes UTF-8; each malformed or truncated sequence, surrogate or overlong
// form becomes one U+FFFD.
std::u32string decode_utf8(std::string_view text);

}  // namespace pagora
