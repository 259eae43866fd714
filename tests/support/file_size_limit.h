#pragma once
// Runs some work while the process may write files of a few bytes only: the
// way the tests play a full disk where no small file system is at hand. A
// write beyond the limit fails with "File too large" rather than killing the
// process. Windows has no such limit: tests that need it check
// can_limit_file_size() and skip.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace pagora::testing {

inline constexpr const char* no_file_size_limit =
    "Windows has no per-process file-size limit to stand in for a full disk";

#ifdef _WIN32

inline bool can_limit_file_size() { return false; }

template <typename Work>
auto with_file_size_limit(unsigned long long, Work&& work) {
    ADD_FAILURE() << no_file_size_limit;
    return work();
}

#else

inline bool can_limit_file_size() { return true; }

template <typename Work>
auto with_file_size_limit(rlim_t bytes, Work&& work) {
    struct rlimit old_limit {};
    if (::getrlimit(RLIMIT_FSIZE, &old_limit) != 0) ADD_FAILURE() << "the file-size limit could not be read";
    struct rlimit small = old_limit;
    small.rlim_cur = bytes;
    ::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ADD_FAILURE() << "the file-size limit could not be set";
    auto result = work();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, SIG_DFL);
    return result;
}

#endif

}  // namespace pagora::testing
