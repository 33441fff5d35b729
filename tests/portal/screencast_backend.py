#!/usr/bin/python3
# A desktop portal backend for the tests: implements the ScreenCast side
# that a desktop's own backend would, without asking anyone. The real
# front end (xdg-desktop-portal) talks to it. It shares the PipeWire node
# whose id is in $TARVION_TEST_NODE, or refuses when $TARVION_TEST_REFUSE is
# set, and appends what it was asked to $TARVION_TEST_BACKEND_LOG.
import os
import sys

from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dbus"))
import dbus_test_service as service  # noqa: E402

NAME = "org.freedesktop.impl.portal.desktop.tarviontest"
XML = """
<node>
  <interface name="org.freedesktop.impl.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

log_path = os.environ.get("TARVION_TEST_BACKEND_LOG", "/dev/null")
node = int(os.environ.get("TARVION_TEST_NODE", "0"))
width = int(os.environ.get("TARVION_TEST_WIDTH", "1280"))
height = int(os.environ.get("TARVION_TEST_HEIGHT", "720"))
# 1 shares a monitor, 2 a window (as when the user picks one in the dialog).
source_type = int(os.environ.get("TARVION_TEST_SOURCE_TYPE", "1"))
# Refuses while this variable is set, or while the file "<log>.refuse" exists
# (which a test program can make between two requests).
refuse_always = bool(os.environ.get("TARVION_TEST_REFUSE"))


def refuse():
    return refuse_always or os.path.exists(log_path + ".refuse")

sessions = {}
log = service.log_to(log_path)


def answer(invocation, response, results):
    invocation.return_value(GLib.Variant("(ua{sv})", (response, results)))


def on_call(conn, sender, path, interface, method, params, invocation):
    if interface.endswith("Session"):
        log("Close")
        invocation.return_value(None)
        return
    options = params.unpack()[-1]
    if method == "CreateSession":
        sessions[params.unpack()[1]] = True
        log("CreateSession")
        answer(invocation, 0, {"session_id": GLib.Variant("s", "test")})
    elif method == "SelectSources":
        restore = options.get("restore_data")
        log("SelectSources types=%s cursor_mode=%s persist_mode=%s restore_data=%s" % (
            options.get("types"), options.get("cursor_mode"), options.get("persist_mode"),
            restore[2] if restore else None))
        answer(invocation, 0, {})
    elif method == "Start":
        log("Start")
        if refuse():
            answer(invocation, 1, {})
            return
        results = {
            "streams": GLib.Variant("a(ua{sv})", [(node, {
                "size": GLib.Variant("(ii)", (width, height)),
                "source_type": GLib.Variant("u", source_type)})]),
            "persist_mode": GLib.Variant("u", 2),
            "restore_data": GLib.Variant("(suv)", ("tarviontest", 1,
                                                   GLib.Variant("s", "monitor-0"))),
        }
        answer(invocation, 0, results)


def on_get(conn, sender, path, interface, prop):
    return {"AvailableSourceTypes": GLib.Variant("u", 3),
            "AvailableCursorModes": GLib.Variant("u", 7),
            "version": GLib.Variant("u", 4)}[prop]


service.own(NAME,
            lambda conn: service.export(conn, XML, "/org/freedesktop/portal/desktop", on_call, on_get),
            lambda conn: log("ready"))
service.run()
