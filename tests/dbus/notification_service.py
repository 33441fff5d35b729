#!/usr/bin/python3
# A desktop notification service for the tests (org.freedesktop.Notifications),
# with a file manager (org.freedesktop.FileManager1) that a test can put on
# the bus and take off. It shows nothing: it appends what it was asked to
# $TARVION_TEST_NOTIFY_LOG, one JSON object a line, and answers a test's
# control calls on tarvion.test.Control:
#   InvokeAction(u id, s key)  emits ActionInvoked as a click on a button would
#   OwnFileManager(b own)      puts the file manager on the bus or takes it off
import json
import os
import sys

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbus_test_service as service  # noqa: E402

PATH = "/org/freedesktop/Notifications"
XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="tarvion.test.Control">
    <method name="InvokeAction">
      <arg type="u" direction="in"/><arg type="s" direction="in"/>
    </method>
    <method name="OwnFileManager"><arg type="b" direction="in"/></method>
  </interface>
</node>
"""
FILE_MANAGER_XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
</node>
"""

log = service.log_to(os.environ.get("TARVION_TEST_NOTIFY_LOG", "/dev/null"))
last_id = 0
file_manager = None


def on_call(conn, sender, path, interface, method, params, invocation):
    global last_id, file_manager
    args = params.unpack()
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = args
        last_id += 1
        log(json.dumps({"call": "Notify", "id": last_id, "app": app, "icon": icon,
                        "summary": summary, "body": body, "actions": actions,
                        "urgency": hints.get("urgency"),
                        "desktop-entry": hints.get("desktop-entry")}))
        invocation.return_value(GLib.Variant("(u)", (last_id,)))
    elif method == "InvokeAction":
        conn.emit_signal(None, PATH, "org.freedesktop.Notifications", "ActionInvoked",
                         GLib.Variant("(us)", args))
        invocation.return_value(None)
    elif method == "OwnFileManager":
        if args[0] and file_manager is None:
            file_manager = service.own("org.freedesktop.FileManager1", on_file_manager_bus,
                                       lambda conn: log(json.dumps({"call": "FileManagerReady"})))
        elif not args[0] and file_manager is not None:
            Gio.bus_unown_name(file_manager)
            file_manager = None
        invocation.return_value(None)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("tarviontest", "tests", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_file_manager_call(conn, sender, path, interface, method, params, invocation):
    uris, startup = params.unpack()
    log(json.dumps({"call": "ShowItems", "uris": uris}))
    invocation.return_value(None)


registered = []


def on_file_manager_bus(conn):
    # Registered once: the name comes and goes, the object stays.
    if not registered:
        registered.extend(service.export(conn, FILE_MANAGER_XML, "/org/freedesktop/FileManager1",
                                         on_file_manager_call))


service.own("org.freedesktop.Notifications",
            lambda conn: service.export(conn, XML, PATH, on_call),
            lambda conn: log(json.dumps({"call": "ready"})))
service.run()
