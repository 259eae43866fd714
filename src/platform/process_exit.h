#pragma once
// Ending the process without waiting for anything.

namespace pagora {

// Flushes standard output and standard error and ends the process with
// `code` at once: no destructor runs and no other thread is waited for, so
// work still running (a download, a model run) ends with the process.
[[noreturn]] void exit_now(int code);

}  // namespace pagora
