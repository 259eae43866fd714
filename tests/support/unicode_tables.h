#pragma once
// Tests that read the system's Unicode tables (the tokenizer's, through
// platform/unicode_library.h) skip where the system has none: wine ships no
// icu.dll. On Windows itself and on Linux they always run.

#include <gtest/gtest.h>

#include "platform/unicode_library.h"
#include "support/wine.h"

namespace pagora::testing {

inline bool unicode_tables_missing_under_wine() {
    return running_under_wine() && !unicode::library_status().ok();
}

}  // namespace pagora::testing

#define PAGORA_SKIP_WITHOUT_UNICODE_TABLES()                                   \
    do {                                                                       \
        if (::pagora::testing::unicode_tables_missing_under_wine()) {          \
            GTEST_SKIP() << "wine has no icu.dll";                             \
        }                                                                      \
    } while (false)
