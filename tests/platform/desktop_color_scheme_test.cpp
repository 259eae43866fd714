/*
 * Tests DesktopColorScheme, which hands its listener the desktop's light or dark preference,
 * against a fake settings portal on a private bus. PrivateBus starts one dbus-daemon for the whole
 * program. start_portal points DBUS_SESSION_BUS_ADDRESS at that bus and registers a FakePortal
 * before the scheme is built, so the scheme's first read reaches the fake. The fixture pumps the
 * default GLib main context with serve_while and serve_until, then compares the strings its
 * listener recorded and the calls the portal logged. Tests needing the daemon skip without it, and
 * the quiet tests also require an empty standard error.
 */
#include "platform/desktop_color_scheme.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folders.h"

namespace pagora {
namespace {

using namespace std::chrono_literals;

// A session bus of the test program's own: one dbus-daemon, started on first
// use and ended with the program. It starts no services of the machine, so
// only the fake portal below can answer for the portal's name.
class PrivateBus {
public:
    // A function-local static: the daemon starts on the first call and is ended at program exit,
    // so every test shares one bus.
    static const PrivateBus& get() {
        static const PrivateBus bus;
        return bus;
    }
    // SIGTERM then waitpid reaps the child, which the spawn left unreaped. The pipes close only
    // after it has gone, and the config's temporary folder is removed in every case.
    ~PrivateBus() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            ::close(m_out);
            ::close(m_errors);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_config.parent_path(), ignored);
    }
    bool ok() const { return !m_address.empty(); }
    const std::string& address() const { return m_address; }

private:
    PrivateBus() {
        m_config = testing::make_temporary_folder("bus") / "bus.conf";
        // A session-type bus on a socket under /tmp with EXTERNAL authentication and a policy that
        // lets any connection own any name and send anywhere.
        testing::write_text(m_config,
                            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                            "<policy context='default'><allow send_destination='*' eavesdrop='true'/>"
                            "<allow eavesdrop='true'/><allow own='*'/></policy></busconfig>");
        const std::string config = "--config-file=" + m_config.string();
        // --nofork keeps the spawned pid the daemon's own, so SIGTERM reaches it.
        // --print-address=1 writes the address to standard output, which is the pipe read below.
        const gchar* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr};
        gint out = -1;
        gint errors = -1;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                      &m_pid, nullptr, &out, &errors, nullptr)) {
            // No process and an empty address, so ok() is false and the tests that need the bus
            // skip.
            m_pid = 0;
            return;
        }
        // Both stay open while it runs: a write to a closed pipe would end it.
        m_out = out;
        m_errors = errors;
        char c = 0;
        while (::read(out, &c, 1) == 1 && c != '\n') m_address += c;
    }
    std::filesystem::path m_config;
    std::string m_address;
    GPid m_pid = 0;
    int m_out = -1;
    int m_errors = -1;
};

// A stand-in for the settings portal on the private bus: answers ReadOne (or,
// as an older portal, only Read) with its color-scheme and sends
// SettingChanged on request.
class FakePortal {
public:
    // Connects as a bus client, exports the Settings interface at the portal object path, and only
    // then requests the portal's well-known name. The handler is therefore in place by the time
    // the name is owned. The RequestName reply is not checked.
    FakePortal(const std::string& address, guint32 scheme, bool only_read) : m_scheme(scheme), m_only_read(only_read) {
        m_bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        static const char* xml =
            "<node><interface name='org.freedesktop.portal.Settings'>"
            "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method>"
            "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method>"
            "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
            "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
        m_object = g_dbus_connection_register_object(m_bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
    }
    ~FakePortal() {
        g_dbus_connection_unregister_object(m_bus, m_object);
        // The object is unregistered before the connection closes. Closing the connection gives up
        // the well-known name, so a later test's portal can take it.
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
    }

    // Emits SettingChanged with no destination, so every matching listener on the bus gets it. The
    // flush ensures the signal has left this connection before the test starts serving.
    void change(const char* name_space, const char* key, guint32 scheme) {
        g_dbus_connection_emit_signal(m_bus, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", name_space, key, g_variant_new_uint32(scheme)), nullptr);
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }

    // One entry per method call, "method namespace key", in arrival order, refused calls included.
    std::vector<std::string> calls;

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_data) {
        auto* self = static_cast<FakePortal*>(self_data);
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &name_space, &key);
        self->calls.push_back(std::string(method) + " " + name_space + " " + key);
        const std::string name = method;
        // As an older portal, ReadOne is refused with UnknownMethod after the call has been
        // logged, so the client has to ask again with Read.
        if (name == "ReadOne" && self->m_only_read) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "No such method");
            return;
        }
        GVariant* value = g_variant_new_uint32(self->m_scheme);
        // Read answers the value inside one more variant.
        if (name == "Read") value = g_variant_new_variant(value);
        // The reply is a one-element tuple holding a variant: a uint32 for ReadOne, a variant
        // holding the uint32 for Read.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    GDBusConnection* m_bus = nullptr;
    guint m_object = 0;
    guint32 m_scheme;
    bool m_only_read;
};

const char* name_of(ColorSchemePreference preference) {
    switch (preference) {
        case ColorSchemePreference::dark: return "dark";
        case ColorSchemePreference::light: return "light";
        case ColorSchemePreference::none: break;
    }
    return "none";
}

struct DesktopColorSchemeTest : ::testing::Test {
    std::vector<std::string> heard;

    // The listener captures the fixture, so every DesktopColorScheme in these tests must be
    // destroyed before the fixture is.
    DesktopColorScheme::Listener recorder() {
        return [this](ColorSchemePreference preference) { heard.push_back(name_of(preference)); };
    }

    // Runs the main context while `waiting` holds, until the time is up.
    template <typename Waiting>
    void serve_while(Waiting waiting, std::chrono::milliseconds limit) {
        // Each turn dispatches whatever is ready without blocking, then sleeps 1 ms. The loop only
        // stops; the caller's expectations decide whether the wait was long enough.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (waiting() && std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
    }

    // Runs the main context until `count` values were heard or the time is up.
    void serve_until(std::size_t count, std::chrono::milliseconds limit = 5000ms) {
        // A value that never comes costs the whole limit. The short limits in the tests are waits
        // that should see nothing arrive.
        serve_while([&] { return heard.size() < count; }, limit);
    }

    // A fake portal on the private bus, made the session bus; none when this
    // machine has no dbus-daemon.
    static std::unique_ptr<FakePortal> start_portal(guint32 scheme, bool only_read) {
        // The address is set before the portal and the scheme connect, replacing any real session
        // bus so nothing outside this program answers.
        const PrivateBus& bus = PrivateBus::get();
        if (!bus.ok()) return nullptr;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        return std::make_unique<FakePortal>(bus.address(), scheme, only_read);
    }
};

TEST(ColorSchemeFromPortal, ReadsThePortalValues) {
    // Portal values are 0 none, 1 dark and 2 light; any other value reads as none.
    EXPECT_EQ(color_scheme_from_portal(0), ColorSchemePreference::none);
    EXPECT_EQ(color_scheme_from_portal(1), ColorSchemePreference::dark);
    EXPECT_EQ(color_scheme_from_portal(2), ColorSchemePreference::light);
    EXPECT_EQ(color_scheme_from_portal(7), ColorSchemePreference::none);
}

TEST_F(DesktopColorSchemeTest, ReadsTheDesktopSchemeAndFollowsItsChanges) {
    const std::unique_ptr<FakePortal> portal = start_portal(1, false);
    if (!portal) GTEST_SKIP() << "no dbus-daemon here";
    DesktopColorScheme scheme(recorder());
    serve_until(1);
    EXPECT_EQ(heard, std::vector<std::string>{"dark"});
    EXPECT_EQ(portal->calls, std::vector<std::string>{"ReadOne org.freedesktop.appearance color-scheme"});

    portal->change("org.freedesktop.appearance", "accent-color", 2);  // another setting: not heard
    portal->change("org.gnome.desktop.interface", "color-scheme", 2);
    portal->change("org.freedesktop.appearance", "color-scheme", 2);
    // Of the three signals only the last has both the appearance namespace and the color-scheme
    // key, so the second value heard is light.
    serve_until(2);
    portal->change("org.freedesktop.appearance", "color-scheme", 0);
    serve_until(3);
    // A fourth value is waited for only 200 ms; the expectation below is that none came.
    serve_until(4, 200ms);
    EXPECT_EQ(heard, (std::vector<std::string>{"dark", "light", "none"}));
}

TEST_F(DesktopColorSchemeTest, AStormOfChangesIsHeardAsItsLatestValue) {
    const std::unique_ptr<FakePortal> portal = start_portal(1, false);
    if (!portal) GTEST_SKIP() << "no dbus-daemon here";
    DesktopColorScheme scheme(recorder());
    serve_until(1);
    ASSERT_EQ(heard, std::vector<std::string>{"dark"});

    // A thousand changes back and forth, the last one to light; a change to
    // the value already heard is no change at all.
    constexpr int storm = 1000;
    // Index 999 is odd, so the last change sends 2, light.
    for (int index = 0; index < storm; ++index) portal->change("org.freedesktop.appearance", "color-scheme", index % 2 == 0 ? 1 : 2);
    // First wait for light to be heard, then give any remaining signals 300 ms to arrive.
    // serve_until cannot reach 1000 values, so it simply spends the time.
    serve_while([&] { return heard.back() != "light"; }, 10s);
    serve_until(storm, 300ms);
    EXPECT_EQ(heard.back(), "light");
    // Values go by only while the signals still arrive one by one; most are
    // never handed on.
    EXPECT_LT(heard.size(), 100u) << heard.size() << " values handed on";

    portal->change("org.freedesktop.appearance", "color-scheme", 2);
    // The count before the repeat, which a 300 ms wait must leave unchanged.
    const std::size_t before = heard.size();
    serve_until(before + 1, 300ms);
    EXPECT_EQ(heard.size(), before) << "the same value again changes nothing";
}

TEST_F(DesktopColorSchemeTest, AnOlderPortalIsReadThroughRead) {
    // only_read makes ReadOne fail, so the value 2 has to come through the Read fallback, and both
    // calls are logged in that order.
    const std::unique_ptr<FakePortal> portal = start_portal(2, true);
    if (!portal) GTEST_SKIP() << "no dbus-daemon here";
    DesktopColorScheme scheme(recorder());
    serve_until(1);
    EXPECT_EQ(heard, std::vector<std::string>{"light"});
    EXPECT_EQ(portal->calls, (std::vector<std::string>{"ReadOne org.freedesktop.appearance color-scheme",
                                                      "Read org.freedesktop.appearance color-scheme"}));
}

TEST_F(DesktopColorSchemeTest, WithoutASessionBusNothingIsHeardOrSaid) {
    // As under xvfb-run in CI: no bus address at all (and no display to
    // start a bus for), or one that leads nowhere.
    const std::filesystem::path runtime = testing::make_temporary_folder("runtime");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::unsetenv("DISPLAY");
    for (const char* address : {static_cast<const char*>(nullptr), "unix:path=/nonexistent/pagora-bus"}) {
        if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::testing::internal::CaptureStderr();
        {
            // The scheme is destroyed inside the block, so anything it writes while ending is
            // captured too.
            DesktopColorScheme scheme(recorder());
            serve_until(1, 300ms);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << (address ? address : "no address");
        // heard carries over between the two runs, so its staying empty covers both.
        EXPECT_TRUE(heard.empty()) << (address ? address : "no address");
    }
    std::filesystem::remove_all(runtime);
}

// Here the bus works but no connection owns the portal name. Reading the setting then fails, and
// that failure must stay silent as well.
TEST_F(DesktopColorSchemeTest, ABusWithoutAPortalIsQuietToo) {
    const PrivateBus& bus = PrivateBus::get();
    if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon here";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::testing::internal::CaptureStderr();
    {
        DesktopColorScheme scheme(recorder());
        serve_until(1, 500ms);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace pagora
