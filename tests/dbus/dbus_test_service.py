# What the tests' own D-Bus services share: a log file the test reads, and a
# name owned on the session bus with objects answering calls on the GLib
# main loop.
import sys

from gi.repository import Gio, GLib


def log_to(path):
    """A function that appends one line to the file at `path`."""
    def log(line):
        with open(path, "a") as f:
            f.write(line + "\n")
    return log


def export(conn, xml, path, on_call, on_get=None):
    """Registers every interface of the introspection `xml` at `path`."""
    info = Gio.DBusNodeInfo.new_for_xml(xml)
    return [conn.register_object(path, iface, on_call, on_get, None) for iface in info.interfaces]


def own(name, on_bus, on_name=None):
    """Owns `name` on the session bus; on_bus(conn) exports the objects
    before the name is taken, on_name(conn) runs once it is. Exits when the
    name is lost. Returns the ownership's id."""
    return Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE,
                            lambda conn, _name: on_bus(conn),
                            (lambda conn, _name: on_name(conn)) if on_name else None,
                            lambda conn, _name: sys.exit(1))


def run():
    GLib.MainLoop().run()
