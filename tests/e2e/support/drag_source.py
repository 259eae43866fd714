"""A small window at the screen's top-left corner that offers files for dragging.

usage: python3 drag_source.py PATH...

Prints "ready" once its window is on screen; a drag started on it carries the
paths as a text/uri-list.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

paths = sys.argv[1:]
window = Gtk.Window(title="drag source")
window.set_default_size(40, 40)
window.move(0, 0)
box = Gtk.EventBox()
box.set_size_request(40, 40)
box.drag_source_set(
    Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY
)


def on_data_get(_widget, _context, selection, _info, _time):
    selection.set_uris([GLib.filename_to_uri(path, None) for path in paths])


box.connect("drag-data-get", on_data_get)
window.add(box)
window.connect("destroy", Gtk.main_quit)


def announce():
    print("ready", flush=True)
    return False


window.connect("map-event", lambda *_: GLib.timeout_add(200, announce) and False)
window.show_all()
Gtk.main()
