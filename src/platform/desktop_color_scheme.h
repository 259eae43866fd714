#pragma once
// The desktop's light or dark preference, as the settings portal tells it
// (org.freedesktop.portal.Settings: "color-scheme" in the namespace
// "org.freedesktop.appearance") and as it changes while the program runs
// (its SettingChanged signal).
//
// Main thread (GLib's default main context). Without a session bus or a
// portal nothing is ever reported and nothing is said: the toolkit's own
// setting then stands.

#include <gio/gio.h>

#include <functional>

#include "platform/gobject_ptr.h"

namespace pagora {

enum class ColorSchemePreference { none, dark, light };

// The portal's value: 1 prefers dark, 2 prefers light, anything else none.
ColorSchemePreference color_scheme_from_portal(guint32 value);

class DesktopColorScheme {
public:
    using Listener = std::function<void(ColorSchemePreference)>;

    // Starts reading at once; `listener` hears the value read and every
    // change after it, on the main context.
    explicit DesktopColorScheme(Listener listener);
    // No call of the listener follows.
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

private:
    struct Call;
    static void on_bus(GObject*, GAsyncResult* result, gpointer call);
    static void on_read(GObject* bus, GAsyncResult* result, gpointer call);
    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);

    void subscribe(GDBusConnection* bus);
    // "ReadOne", or "Read" on portals that lack it.
    void read(const char* method);
    void report(GVariant* value);

    Listener m_listener;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_bus;
    guint m_subscription = 0;
};

}  // namespace pagora
