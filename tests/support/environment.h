#pragma once
// Setting and clearing environment variables in tests, on both systems.

#include <cstdlib>
#include <string>

namespace pagora::testing {

inline void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void clear_environment(const char* name) {
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

}  // namespace pagora::testing
