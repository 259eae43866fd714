#pragma once
// Tooltips of the page that go when their element goes.
//
// The web view shows the tooltip of the element under the pointer and learns
// of another only when the pointer moves: a click, a key, a drop or a closed
// dialog that changes the page under a still pointer leaves the old text on
// screen, and the toolkit shows it again at the next small move, over the
// view that replaced it. After each such event the view's tooltip is
// forgotten; the web view gives it a new one once the pointer moves onto an
// element whose tooltip differs from the last one it told.

#include <gtk/gtk.h>

namespace pagora {

// Connects the forgetting to `view` and to its `window`. Main thread.
void keep_tooltips_with_their_elements(GtkWidget* view, GtkWidget* window);

}  // namespace pagora
