#pragma once
// The one crossing between text and paths. Names and paths travel through the
// program as UTF-8 in std::string; a std::filesystem::path holds the system's
// own form (bytes on Linux, UTF-16 on Windows, where a std::string would be
// read through the ANSI code page and "é" would become another name).

#include <filesystem>
#include <string>
#include <string_view>

namespace pagora {

// The path a UTF-8 text names. On Linux the bytes are taken as they are, so a
// name that is not valid UTF-8 still reaches its file; on Windows ill-formed
// UTF-8 becomes U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8. On Linux the bytes come back as they are (pass them
// through utf8_lossy before showing them); on Windows a lone surrogate becomes
// U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace pagora
