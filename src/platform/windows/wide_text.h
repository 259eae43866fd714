#pragma once
// UTF-8 text as the wide (UTF-16) strings of the Windows interfaces, and
// back. Ill-formed input in either direction becomes U+FFFD.

#include <windows.h>

#include <string>
#include <string_view>

namespace pagora {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// The system's description of a Win32 error code in English where the system
// has it, without the trailing line break; `module` adds the message table
// of a library (WinHTTP's codes live there). Empty when there is none.
std::string system_message(DWORD code, HMODULE module = nullptr);

}  // namespace pagora
