/*
 * Wraps GTK's main loop: opening the display, running and quitting the loop, and posting jobs to
 * run once on the main thread.
 */
#include "platform/main_loop.h"

#include <glib.h>
#include <gtk/gtk.h>

namespace pagora {

bool open_display() { return gtk_init_check(nullptr, nullptr); }

void run_main_loop() { gtk_main(); }

void quit_main_loop() { gtk_main_quit(); }

void post_to_main_loop(std::function<void()> job) {
    auto* owned = new std::function<void()>(std::move(job));
    // The destroy notify frees the heap copy after the job has run once at default priority, or
    // when the source goes without running.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace pagora
