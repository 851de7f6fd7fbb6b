#!/usr/bin/python3
"""A StatusNotifierWatcher that is also its own StatusNotifierHost, for the tests.

It owns org.kde.StatusNotifierWatcher on the session bus, keeps the list of registered
items (dropping an item when its owner leaves the bus), registers itself as a host, and
appends every registration and removal to a JSON-lines file when --log is given. The
tests read items and click them with the client in harness.py.

    sni_host.py [--log FILE] [--ready-file FILE]
"""

import argparse
import json
import os
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""
WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"


class Watcher:
    def __init__(self, connection, log_path):
        self.connection = connection
        self.log_path = log_path
        self.items = []  # "bus-name/object/path", in order of registration
        self.owners = {}  # item -> unique name of the registering connection
        self.hosts = set()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        connection.register_object(PATH, info, self.on_call, self.on_get, None)
        connection.signal_subscribe(
            "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            None, Gio.DBusSignalFlags.NONE, self.on_owner_changed)

    def log(self, **record):
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")

    def emit(self, name, parameters=None):
        self.connection.emit_signal(None, PATH, WATCHER, name, parameters)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        (service,) = parameters.unpack()
        if method == "RegisterStatusNotifierItem":
            # A bus name means its /StatusNotifierItem; an object path means that object
            # of the caller's own connection.
            if service.startswith("/"):
                bus_name, object_path = sender, service
            else:
                bus_name, object_path = service, "/StatusNotifierItem"
            item = bus_name + object_path
            owner = self.owner_of(bus_name)
            if owner is None:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.ServiceUnknown",
                                             f"{bus_name} is not on the bus")
                return
            invocation.return_value(None)
            if item not in self.items:
                self.items.append(item)
                self.owners[item] = owner
                self.log(event="registered", item=item, sender=sender)
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
            self.add_host(service)

    def add_host(self, service):
        self.hosts.add(service)
        self.emit("StatusNotifierHostRegistered")

    def owner_of(self, bus_name):
        if bus_name.startswith(":"):
            return bus_name
        try:
            reply = self.connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                GLib.Variant("(s)", (bus_name,)), GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    def on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", bool(self.hosts))
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_owner_changed(self, connection, sender, path, interface, signal_name, parameters):
        name, _old_owner, new_owner = parameters.unpack()
        if new_owner:
            return
        # A name left the bus: its own items go, and every item of a connection that closed.
        self.hosts.discard(name)
        for item in [i for i in self.items if i.split("/", 1)[0] == name or self.owners[i] == name]:
            self.items.remove(item)
            del self.owners[item]
            self.log(event="unregistered", item=item)
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    parser.add_argument("--ready-file")
    options = parser.parse_args()

    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(connection, options.log)
    host_name = f"org.kde.StatusNotifierHost-{os.getpid()}"

    def acquired_host(*_):
        # The host is part of this watcher: it registers without a call to itself.
        watcher.add_host(host_name)
        if options.ready_file:
            with open(options.ready_file, "w", encoding="utf-8") as f:
                f.write("ready\n")

    def acquired_watcher(*_):
        Gio.bus_own_name_on_connection(connection, host_name, Gio.BusNameOwnerFlags.NONE, acquired_host, None)

    def lost(_connection, name):
        print(f"sni_host: cannot own {name}", file=sys.stderr)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, WATCHER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired_watcher, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    del watcher


if __name__ == "__main__":
    main()
