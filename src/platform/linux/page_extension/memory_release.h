#pragma once
// Gives the memory that the web view's own process freed back to the system
// after the page says a book closed, and while reading once the reader keeps
// still.
//
// The page's top document gets window.__PAGORA_MEMORY__, whose release()
// notes the close and asks the window ("pagora-book-closed") to empty this
// process's memory cache, and whose turned() notes a page turned. The
// releases then follow MemoryReleasePlan on the page's main loop, below the
// page's own work. A release runs the web process's own answer to critical
// memory pressure on the main thread (the page's and its workers'
// collections, decoded images, the engine's allocator), then returns the
// allocator's free pages from a thread of its own, so the page never waits
// for the trim. Under automation the object also has releases(), the count
// of releases that have run.

namespace pagora {

// Main thread of the web process, once, while the extension starts.
void install_memory_release(bool automation);

}  // namespace pagora
