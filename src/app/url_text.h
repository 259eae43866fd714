#pragma once
// Small text helpers for the addresses of the app's schemes.

#include <string>
#include <string_view>

namespace pagora {

// Decodes "%XX" escapes; an escape that is not two hex digits stays as written.
std::string percent_decode(std::string_view text);

}  // namespace pagora
