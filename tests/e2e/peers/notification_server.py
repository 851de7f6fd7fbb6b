#!/usr/bin/python3
"""An org.freedesktop.Notifications server for the tests.

Every Notify is appended to a JSON-lines file as {"id", "app_name", "replaces_id",
"app_icon", "summary", "body", "actions", "hints", "expire_timeout"} (hints keep only their
string, boolean and integer values). GetCapabilities lists "body" and, with --body-markup,
"body-markup"; GetServerInformation and CloseNotification answer as a server does.

    notification_server.py --record FILE [--body-markup] [--ready-file FILE]
"""

import argparse
import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def plain(value):
    return value if isinstance(value, (str, bool, int, float)) else repr(value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--body-markup", action="store_true")
    parser.add_argument("--ready-file")
    options = parser.parse_args()

    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    state = {"next_id": 1}
    capabilities = ["body"] + (["body-markup"] if options.body_markup else [])

    def on_call(conn, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, hints, expire = parameters.unpack()
            nid = replaces_id or state["next_id"]
            state["next_id"] += 0 if replaces_id else 1
            record = {"id": nid, "app_name": app_name, "replaces_id": replaces_id, "app_icon": app_icon,
                      "summary": summary, "body": body, "actions": actions,
                      "hints": {k: plain(v) for k, v in hints.items()}, "expire_timeout": expire}
            with open(options.record, "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("velto-test-notifications", "velto", "1", "1.2")))
        elif method == "CloseNotification":
            (nid,) = parameters.unpack()
            invocation.return_value(None)
            conn.emit_signal(None, PATH, NAME, "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))

    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object(PATH, info, on_call, None, None)

    def acquired(*_):
        if options.ready_file:
            with open(options.ready_file, "w", encoding="utf-8") as f:
                f.write("ready\n")

    def lost(_connection, name):
        print(f"notification_server: cannot own {name}", file=sys.stderr)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
