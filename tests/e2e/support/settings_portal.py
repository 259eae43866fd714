"""A stand-in for the desktop's settings portal on a session bus of the
test's own: answers the "color-scheme" of "org.freedesktop.appearance" and
sends SettingChanged whenever a new value (0, 1 or 2) arrives on a line of
standard input. A line "storm COUNT LAST" sends COUNT changes at once, back
and forth between 1 and 2 and ending with LAST, and prints "sent" after them.

usage: python3 settings_portal.py BUS_ADDRESS INITIAL_VALUE

Prints "ready" once it owns the portal's name.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NODE = Gio.DBusNodeInfo.new_for_xml(
    """<node><interface name='org.freedesktop.portal.Settings'>
    <method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/></method>
    <method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/></method>
    <signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>
    </interface></node>"""
)
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"

address, value = sys.argv[1], int(sys.argv[2])
bus = Gio.DBusConnection.new_for_address_sync(
    address,
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None,
    None,
)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    name_space, key = parameters.unpack()
    if (name_space, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        return
    scheme = GLib.Variant("u", value)
    if method == "Read":
        scheme = GLib.Variant("v", scheme)
    invocation.return_value(GLib.Variant("(v)", (scheme,)))


bus.register_object(PATH, NODE.interfaces[0], on_call, None, None)
bus.call_sync(
    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
    GLib.Variant("(su)", ("org.freedesktop.portal.Desktop", 4)), None, Gio.DBusCallFlags.NONE, -1, None,
)


def on_line(channel, condition):
    global value
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words[0] == "storm":
        count, last = int(words[1]), int(words[2])
        other = 1 if last == 2 else 2
        for index in range(count):
            value = last if (count - 1 - index) % 2 == 0 else other
            emit(value)
        bus.flush_sync(None)
        print("sent", flush=True)
        return True
    value = int(words[0])
    emit(value)
    bus.flush_sync(None)
    return True


def emit(scheme):
    bus.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                    GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", scheme))))


loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_line)
print("ready", flush=True)
loop.run()
