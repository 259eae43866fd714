#pragma once
// The text of a Windows error code: the words Linux gives for the failures
// the program meets most, so that the page and the tests see the same words
// on both systems, and Windows' own description for the rest.

#include <string>

namespace pagora {

// For a GetLastError code, e.g. "No such file or directory" for
// ERROR_FILE_NOT_FOUND; "system error <code>" when Windows has no words.
std::string windows_error_text(unsigned long error);

}  // namespace pagora
