#pragma once
// UTF-8 to code points and back, for the recogniser's vocabulary and texts.

#include <string>
#include <string_view>

namespace pagora {

// The code points of `bytes`; each malformed sequence becomes one U+FFFD
// (a maximal valid prefix of a sequence counts as one malformed sequence).
std::u32string decode_utf8(std::string_view bytes);

// `bytes` with each malformed sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

std::string encode_utf8(std::u32string_view text);

}  // namespace pagora
