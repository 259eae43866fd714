#pragma once
// Glob patterns for open-panel filters. GTK 3 matches patterns with case, so
// each extension becomes a pattern that accepts any case: "pdf" -> "*.[pP][dD][fF]".

#include <string>
#include <string_view>

namespace pagora {

std::string extension_pattern(std::string_view extension);

}  // namespace pagora
