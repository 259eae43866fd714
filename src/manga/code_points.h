#pragma once
// UTF-8 text as code points and back, for the clean-up of recognised text.

#include <string>
#include <string_view>

namespace pagora {

// The code points of `bytes`; each malformed sequence becomes one U+FFFD
// (a maximal valid prefix of a sequence counts as one malformed sequence).
std::u32string code_points_of(std::string_view bytes);

std::string utf8_of(std::u32string_view text);

}  // namespace pagora
