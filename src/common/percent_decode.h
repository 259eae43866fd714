#pragma once
// Percent-decoding of the text of a request path or header. A pure function
// over bytes.

#include <string>
#include <string_view>

namespace pagora {

// Each "%" followed by two hexadecimal digits (either case) becomes that byte;
// every other character, a lone "%" and "+" included, stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace pagora
