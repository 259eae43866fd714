#pragma once
// The recogniser's vocabulary file: one token per line, its id the line index.

#include <string>
#include <string_view>
#include <vector>

namespace pagora {

// Decodes the file as UTF-8 (malformed sequences become U+FFFD) and splits it
// at each LF, a CR directly before it going with it. A final line ending
// starts no further line; empty lines inside stay as empty tokens.
std::vector<std::string> parse_vocabulary(std::string_view file);

}  // namespace pagora
