#pragma once
// Whether the test program runs under wine rather than on Windows itself:
// wine lacks a few things Windows 10 has, and tests that need them skip there.

#ifdef _WIN32
#include <windows.h>
#endif

namespace pagora::testing {

inline bool running_under_wine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace pagora::testing
