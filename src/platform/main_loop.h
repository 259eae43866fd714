#pragma once
// The main thread's event loop: opening the display, running and ending the
// loop, and handing work to it from any thread.

#include <functional>

namespace pagora {

// Opens the toolkit's connection to the display; false when there is none.
// Main thread, once, before any window is made.
bool open_display();

// Runs the main loop until quit_main_loop() ends it. Main thread.
void run_main_loop();

// Makes run_main_loop() return once the event being handled is done. Main
// thread.
void quit_main_loop();

// Queues `job` to run on the main loop (the default GLib context on Linux,
// the main thread's message queue on Windows, where open_display() must have
// run for queued jobs to start). Safe from any thread; the job always runs
// later, never inside this call.
void post_to_main_loop(std::function<void()> job);

}  // namespace pagora
