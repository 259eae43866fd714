#include <windows.h>

#include <cstdio>

#include "platform/process_exit.h"

namespace pagora {

void exit_now(int code) {
    std::fflush(nullptr);
    // Not ExitProcess: that would first let every library detach (and the
    // C runtime run its exit handlers), which may wait for threads that are
    // still working.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // TerminateProcess does not return for the current process.
    for (;;) Sleep(INFINITE);
}

}  // namespace pagora
