/*
 * Flushes every stdio stream, then ends the process without exit handlers.
 */
#include "platform/process_exit.h"

#include <unistd.h>

#include <cstdio>

namespace pagora {

void exit_now(int code) {
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace pagora
