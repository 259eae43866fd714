#pragma once
// Runs some work while the process may write files of a few bytes only: the
// way the tests play a full disk where no small file system is at hand. A
// write beyond the limit fails with "File too large" rather than killing the
// process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace pagora::testing {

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

}  // namespace pagora::testing
