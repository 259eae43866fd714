#pragma once
// The rule every name from the page passes before it becomes part of a path:
// store names, cover ids, model ids and voice-path components.

#include <string_view>

#include "common/result.h"

namespace pagora {

// Accepts 1 to 127 bytes of ASCII letters, digits, "-", "." and "_" that do
// not begin with "."; so a safe name is one plain path component that is
// neither "." nor ".." nor hidden. Fails with "invalid name: <name>", the name
// exactly as given.
Status check_safe_name(std::string_view name);

}  // namespace pagora
