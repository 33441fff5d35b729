#!/usr/bin/python3
# A desktop's tray for the tests: a StatusNotifierWatcher
# (org.kde.StatusNotifierWatcher) that also reads its items as a tray would.
# It shows nothing: it appends what happened to $TARVION_TEST_TRAY_LOG, one
# JSON object a line:
#   {"call": "ready"}                          the watcher is on the bus
#   {"call": "Register", "service": ..., "sender": ...}
#   {"call": "item", "Status": ..., "IconName": ..., ..., "menu": [...]}
#       the item's properties and menu, read at its registration and again
#       after each of its signals, as a tray redraws it
#   {"call": "Unregistered", "service": ...}   the item left the bus
# and answers a test's control calls on tarvion.test.TrayHost:
#   Click(s label)   chooses the menu entry with that label, as a click would
#   Activate()       clicks the item itself
import json
import os
import sys

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbus_test_service as service  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="tarvion.test.TrayHost">
    <method name="Click"><arg type="s" direction="in"/></method>
    <method name="Activate"/>
  </interface>
</node>
"""

log = service.log_to(os.environ.get("TARVION_TEST_TRAY_LOG", "/dev/null"))
# The one item the tests register: its bus name, path and menu.
item = {}


def call(conn, path, interface, method, args, reply_type, done):
    conn.call(item["name"], path, interface, method, args,
              GLib.VariantType(reply_type) if reply_type else None,
              Gio.DBusCallFlags.NONE, 5000, None, lambda c, result: finished(c, result, done))


def finished(conn, result, done):
    try:
        reply = conn.call_finish(result)
    except GLib.Error:
        # The item left while it was being read.
        return
    done(reply)


def read_item(conn):
    """Reads every property and the menu, then logs them as one line."""
    def got_properties(reply):
        (properties,) = reply.unpack()
        item["menu"] = properties.get("Menu", "/")

        def got_layout(layout_reply):
            revision, (root_id, root_props, children) = layout_reply.unpack()
            entries = []
            for (entry_id, props, _children) in children:
                entries.append({"id": entry_id, "label": props.get("label", ""),
                                "enabled": props.get("enabled", True),
                                "type": props.get("type", "standard")})
            item["entries"] = entries
            tooltip = properties.get("ToolTip", ("", [], "", ""))
            log(json.dumps({"call": "item", "Status": properties.get("Status"),
                            "IconName": properties.get("IconName"),
                            "AttentionIconName": properties.get("AttentionIconName"),
                            "IconPixmaps": len(properties.get("IconPixmap", [])),
                            "IconThemePath": properties.get("IconThemePath"),
                            "Title": properties.get("Title"), "Id": properties.get("Id"),
                            "ToolTip": [tooltip[2], tooltip[3]], "menu": entries}))

        call(conn, item["menu"], MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
             "(u(ia{sv}av))", got_layout)

    call(conn, item["path"], "org.freedesktop.DBus.Properties", "GetAll",
         GLib.Variant("(s)", (ITEM,)), "(a{sv})", got_properties)


def on_item_signal(conn, sender, path, interface, signal, params):
    read_item(conn)


def on_item_gone(conn, name):
    log(json.dumps({"call": "Unregistered", "service": item.get("service")}))
    item.clear()


def on_call(conn, sender, path, interface, method, params, invocation):
    args = params.unpack()
    if method == "RegisterStatusNotifierItem":
        (requested,) = args
        # A bus name with the item at the usual path, or a path on the
        # sender's connection.
        name, item_path = (sender, requested) if requested.startswith("/") else \
            (requested, "/StatusNotifierItem")
        item.clear()
        item.update({"service": requested, "name": name, "path": item_path, "sender": sender})
        log(json.dumps({"call": "Register", "service": requested, "sender": sender}))
        invocation.return_value(None)
        for interface_name in (ITEM, MENU):
            conn.signal_subscribe(sender, interface_name, None, None, None,
                                  Gio.DBusSignalFlags.NONE, on_item_signal)
        Gio.bus_watch_name_on_connection(conn, name, Gio.BusNameWatcherFlags.NONE, None,
                                         on_item_gone)
        conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                         GLib.Variant("(s)", (requested,)))
        read_item(conn)
    elif method == "RegisterStatusNotifierHost":
        invocation.return_value(None)
    elif method == "Click":
        (label,) = args
        found = [e for e in item.get("entries", []) if e["label"] == label]
        invocation.return_value(None)
        if found:
            conn.call(item["name"], item["menu"], MENU, "Event",
                      GLib.Variant("(isvu)", (found[0]["id"], "clicked", GLib.Variant("i", 0), 0)),
                      None, Gio.DBusCallFlags.NONE, 5000, None, None)
        else:
            log(json.dumps({"call": "NoEntry", "label": label}))
    elif method == "Activate":
        invocation.return_value(None)
        conn.call(item["name"], item["path"], ITEM, "Activate", GLib.Variant("(ii)", (0, 0)),
                  None, Gio.DBusCallFlags.NONE, 5000, None, None)
    else:
        invocation.return_value(None)


def on_get(conn, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [item["service"]] if item else [])
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


service.own(WATCHER,
            lambda conn: service.export(conn, XML, "/StatusNotifierWatcher", on_call, on_get),
            lambda conn: log(json.dumps({"call": "ready"})))
service.run()
