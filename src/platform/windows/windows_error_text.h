#pragma once
// The text of a Windows error code: the words Linux gives for the failures
// the program meets most, so that the page and the tests see the same words
// on both systems, and Windows' own description for the rest.

#include <string>

namespace pagora {

// ERROR_DIRECTORY_NOT_SUPPORTED, "an operation is not supported on a
// directory", which mingw-w64's headers do not name. It reads "Is a directory".
inline constexpr unsigned long error_directory_not_supported = 336;

// For a GetLastError code, e.g. "No such file or directory" for
// ERROR_FILE_NOT_FOUND; "system error <code>" when Windows has no words.
std::string windows_error_text(unsigned long error);

}  // namespace pagora
