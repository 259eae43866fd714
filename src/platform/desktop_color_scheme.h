#pragma once
// The desktop's light or dark preference, as the settings portal tells it
// (org.freedesktop.portal.Settings: "color-scheme" in the namespace
// "org.freedesktop.appearance") and as it changes while the program runs
// (its SettingChanged signal). On Windows, as the user's registry holds it
// (the value AppsUseLightTheme of the key Personalize under the current
// user's Software\Microsoft\Windows\CurrentVersion\Themes), watched for
// changes.
//
// Main thread (the main loop). Without a session bus or a portal nothing is
// ever reported and nothing is said: the toolkit's own setting then stands.
//
// The portal may send changes far faster than a window can restyle itself
// (a desktop that flips its scheme a thousand times in a row). Only the
// latest value counts, so it is kept and handed on once, when the main loop
// next turns idle; values in between are never applied.

#include <functional>
#include <optional>

#ifdef _WIN32
#include <cstdint>
#include <memory>
#else
#include <gio/gio.h>

#include "platform/linux/gobject_ptr.h"
#endif

namespace pagora {

enum class ColorSchemePreference { none, dark, light };

#ifdef _WIN32
// The registry's AppsUseLightTheme: 0 prefers dark, any other number light,
// no value none.
ColorSchemePreference color_scheme_from_light_theme(std::optional<std::uint32_t> value);
#else
// The portal's value: 1 prefers dark, 2 prefers light, anything else none.
ColorSchemePreference color_scheme_from_portal(guint32 value);
#endif

class DesktopColorScheme {
public:
    using Listener = std::function<void(ColorSchemePreference)>;

    // Starts reading at once; `listener` hears the value read and the
    // changes after it, on the main loop. From the portal it hears the
    // latest value once per idle turn of the main loop, and only when it
    // differs from the one it heard last.
    explicit DesktopColorScheme(Listener listener);
    // No call of the listener follows.
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

private:
#ifdef _WIN32
    struct Watch;
    std::shared_ptr<Watch> m_watch;
#else
    struct Call;
    static void on_bus(GObject*, GAsyncResult* result, gpointer call);
    static void on_read(GObject* bus, GAsyncResult* result, gpointer call);
    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);

    void subscribe(GDBusConnection* bus);
    // "ReadOne", or "Read" on portals that lack it.
    void read(const char* method);
    void report(GVariant* value);
    static gboolean on_idle(gpointer self);

    Listener m_listener;
    ColorSchemePreference m_latest = ColorSchemePreference::none;
    std::optional<ColorSchemePreference> m_heard;
    guint m_idle = 0;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_bus;
    guint m_subscription = 0;
#endif
};

}  // namespace pagora
