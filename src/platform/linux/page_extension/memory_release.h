#pragma once
// Gives the memory that the web view's own process freed back to the system
// after the page says a book closed, and while reading once the reader keeps
// still.
//
// The page's top document gets window.__PAGORA_MEMORY__, whose release()
// notes the close and asks the window ("pagora-book-closed") to empty this
// process's memory cache, and whose turned() notes a page turned. The
// releases then follow MemoryReleasePlan on the page's main loop, below the
// page's own work. A release asks the script engine for a collection of the
// page's heap (public interface: scheduled, never waited for), then returns
// the C allocator's free pages from a low-priority thread of its own, so the
// page never waits for the trim. Only public interfaces are used, and neither
// step can stall the page however large its heap: the engine's own allocator
// is never made to return everything at once. Under automation the object
// also has releases(), the count of releases that have run.

namespace pagora {

// Main thread of the web process, once, while the extension starts.
void install_memory_release(bool automation);

}  // namespace pagora
