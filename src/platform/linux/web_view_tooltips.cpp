#include "platform/linux/web_view_tooltips.h"

#include <initializer_list>

namespace pagora {

namespace {

void forget_tooltip(GtkWidget* view) {
    gtk_widget_set_has_tooltip(view, FALSE);
    gtk_widget_trigger_tooltip_query(view);
}

gboolean on_view_event(GtkWidget* view, GdkEvent*, gpointer) {
    forget_tooltip(view);
    return FALSE;
}

void on_drag_left(GtkWidget* view, GdkDragContext*, guint, gpointer) { forget_tooltip(view); }

gboolean on_window_focused(GtkWidget*, GdkEvent*, gpointer view) {
    forget_tooltip(GTK_WIDGET(view));
    return FALSE;
}

}  // namespace

void keep_tooltips_with_their_elements(GtkWidget* view, GtkWidget* window) {
    // Connected before the web view's own handlers run, which still get every event.
    for (const char* signal : {"button-press-event", "button-release-event", "key-press-event", "scroll-event"}) {
        g_signal_connect(view, signal, G_CALLBACK(on_view_event), nullptr);
    }
    // A drop ends with drag-leave too.
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_left), nullptr);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_window_focused), view);
}

}  // namespace pagora
