#pragma once
// Handing work to the main thread's event loop.

#include <functional>

namespace pagora {

// Queues `job` to run on the main loop (the default GLib context). Safe from
// any thread; the job always runs later, never inside this call.
void post_to_main_loop(std::function<void()> job);

}  // namespace pagora
