#!/usr/bin/python3
"""An org.freedesktop.FileManager1 for the tests: appends each call of ShowItems,
ShowFolders and ShowItemProperties to a JSON-lines file as {"method", "uris", "startup_id"}.

    file_manager.py --record FILE [--ready-file FILE]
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
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
NAME = "org.freedesktop.FileManager1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--ready-file")
    options = parser.parse_args()

    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_call(conn, sender, path, interface, method, parameters, invocation):
        uris, startup_id = parameters.unpack()
        with open(options.record, "a", encoding="utf-8") as f:
            f.write(json.dumps({"method": method, "uris": uris, "startup_id": startup_id}) + "\n")
        invocation.return_value(None)

    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)

    def acquired(*_):
        if options.ready_file:
            with open(options.ready_file, "w", encoding="utf-8") as f:
                f.write("ready\n")

    def lost(_connection, name):
        print(f"file_manager: cannot own {name}", file=sys.stderr)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
