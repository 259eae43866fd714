/*
 * Follows the desktop's colour scheme through the XDG desktop portal's Settings interface on the
 * session bus and passes each new preference to a listener. The constructor asks for the bus
 * asynchronously. on_bus then subscribes to SettingChanged and reads the current value with
 * ReadOne, and on_read retries with Read when the portal lacks ReadOne. The read reply and every
 * change both go through report, which stores the latest preference and schedules one idle
 * callback; on_idle calls the listener only when the value differs from the last one it passed on.
 * Each pending call carries a Call with its own reference to the shared cancellable, so callbacks
 * that finish after the destructor do nothing.
 */
#include "platform/desktop_color_scheme.h"

#include <cstring>
#include <memory>

namespace pagora {

namespace {

// Portal bus name, object path and interface, then the setting's namespace and key. The
// subscription filters on the namespace as its first argument, and both reads send namespace and
// key as an (ss) pair.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

using VariantPtr = GOwned<GVariant, g_variant_unref>;

// Older portals wrap the value in one more variant; unwrap down to it.
VariantPtr unwrapped(GVariant* value) {
    // Takes its own reference, so the result owns what it holds whether or not any unwrapping
    // happens. Each g_variant_get_variant returns a new reference, and reset drops the outer one.
    // For example, v(v(u 1)) unwraps twice to u 1.
    VariantPtr current{g_variant_ref(value)};
    while (current && g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) {
        current.reset(g_variant_get_variant(current.get()));
    }
    return current;
}

}  // namespace

// The portal value 1 gives dark and 2 gives light. Any other number, 0 included, gives none.
ColorSchemePreference color_scheme_from_portal(guint32 value) {
    if (value == 1) return ColorSchemePreference::dark;
    if (value == 2) return ColorSchemePreference::light;
    return ColorSchemePreference::none;
}

// One call on its way. It keeps the cancellable alive, because the object
// that started the call may be gone by the time it ends (it cancelled first).
struct DesktopColorScheme::Call {
    // Never used directly; callbacks reach the object only through target(), which checks the
    // cancellable first.
    DesktopColorScheme* self;
    GObjectPtr<GCancellable> cancellable;
    // The portal method this read used, so on_read can tell a failed ReadOne, which it retries,
    // from a failed Read. It stays null for the bus request.
    const char* method = nullptr;

    // The object, or nothing when the call was cancelled with it.
    DesktopColorScheme* target() const { return g_cancellable_is_cancelled(cancellable.get()) ? nullptr : self; }
};

// The cancellable exists before the bus request, so the Call can take its own reference. That
// reference stays valid even when this object is destroyed before the bus answers.
DesktopColorScheme::DesktopColorScheme(Listener listener)
    : m_listener(std::move(listener)), m_cancellable(adopt(g_cancellable_new())) {
    g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), &DesktopColorScheme::on_bus,
              new Call{this, retain(m_cancellable.get())});
}

// Cancelling first makes target() of every pending Call return null. The idle source and the
// signal subscription both hold a raw this, so they are removed here. m_subscription is nonzero
// only once on_bus has run.
DesktopColorScheme::~DesktopColorScheme() {
    g_cancellable_cancel(m_cancellable.get());
    if (m_idle != 0) g_source_remove(m_idle);
    if (m_subscription != 0) g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
}

// The unique_ptr frees the Call on every return path.
void DesktopColorScheme::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
    // Without a session bus the toolkit's own setting stands.
    if (!bus) return;
    // Only a live object takes the connection and keeps it for the subscription and for later
    // reads.
    if (DesktopColorScheme* self = call->target()) {
        self->m_bus = std::move(bus);
        self->subscribe(self->m_bus.get());
        self->read("ReadOne");
    }
}

void DesktopColorScheme::subscribe(GDBusConnection* bus) {
    // Before the read, so that no change between the two goes unheard.
    m_subscription = g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath,
                                                        kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                                        &DesktopColorScheme::on_changed, this, nullptr);
}

// Sends the namespace and key and expects a single variant back. The call is cancelled along with
// the object, and its Call records the method for the retry in on_read.
void DesktopColorScheme::read(const char* method) {
    g_dbus_connection_call(m_bus.get(), kPortal, kPortalPath, kSettings, method, g_variant_new("(ss)", kNamespace, kKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(),
                           &DesktopColorScheme::on_read, new Call{this, retain(m_cancellable.get()), method});
}

// The reply and the error are owned before the target check, so they are released even when the
// object is gone.
void DesktopColorScheme::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* raw_error = nullptr;
    const VariantPtr reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error)};
    GErrorPtr error(raw_error);
    DesktopColorScheme* self = call->target();
    if (self == nullptr) return;
    if (!reply) {
        // Portals before ReadOne have only Read; without a portal there is nothing to follow.
        if (std::strcmp(call->method, "ReadOne") == 0 &&
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            // The reply to Read goes through this same function. If Read also fails, nothing more
            // happens, because the method is no longer ReadOne.
            self->read("Read");
        }
        return;
    }
    GVariant* value = nullptr;
    // The v format hands out a new reference, which owned_value drops after report has used it.
    g_variant_get(reply.get(), "(v)", &value);
    const VariantPtr owned_value{value};
    self->report(value);
}

// Receives SettingChanged from the portal path, already filtered on kNamespace. Namespace and key
// are still compared, so only color-scheme changes are reported.
void DesktopColorScheme::on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* parameters, gpointer self_data) {
    // Parameters of any other shape are ignored rather than read with the wrong format.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The &s formats borrow the strings from parameters, so only the value needs freeing.
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    const VariantPtr owned_value{value};
    if (std::strcmp(name_space, kNamespace) == 0 && std::strcmp(key, kKey) == 0) {
        static_cast<DesktopColorScheme*>(self_data)->report(value);
    }
}

// After unwrapping, a value that is not a uint32 gives none. Several reports before the main loop
// goes idle collapse into one on_idle, which sees only the last value.
void DesktopColorScheme::report(GVariant* value) {
    const VariantPtr inner = unwrapped(value);
    if (!inner) return;
    const ColorSchemePreference preference = g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)
                                                 ? color_scheme_from_portal(g_variant_get_uint32(inner.get()))
                                                 : ColorSchemePreference::none;
    m_latest = preference;
    // A nonzero m_idle means a callback is already queued; it will read m_latest when it runs.
    if (m_idle == 0) m_idle = g_idle_add(&DesktopColorScheme::on_idle, this);
}

gboolean DesktopColorScheme::on_idle(gpointer self_data) {
    auto* self = static_cast<DesktopColorScheme*>(self_data);
    self->m_idle = 0;
    // A repeated value is not passed on. For example, a ReadOne reply of 1 followed by a
    // SettingChanged of 1 tells the listener dark only once.
    if (self->m_heard == self->m_latest) return G_SOURCE_REMOVE;
    self->m_heard = self->m_latest;
    if (self->m_listener) self->m_listener(self->m_latest);
    return G_SOURCE_REMOVE;
}

}  // namespace pagora
