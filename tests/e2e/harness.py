"""The desktop that the end-to-end tests run programs on.

`Desktop` is a context manager that builds a private desktop session and takes it down
again, even when a test fails:
  - a temporary HOME with XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR;
  - Xvfb on a free display (:90 and up, 1920x1080x24), ready before the first program;
  - a private dbus-daemon session bus that activates nothing on its own;
  - the peers of peers/ on that bus: a StatusNotifierWatcher and host (sni_host.py), an
    org.freedesktop.Notifications server (notification_server.py), optionally an
    org.freedesktop.FileManager1 (file_manager.py);
  - a default application for http, https, mailto, tel and folders (peers/url_handler.py)
    that records every address handed to it.

Programs start with `desktop.start(argv)`: their environment points at that session, the
diagnostic log goes to a file (VELTO_VIGIA_LOG), and their output is kept in the
test's artefacts folder ($VELTO_ARTIFACTS/<test>/). `SniClient` plays the panel: it reads
tray items and clicks them and their menu over D-Bus. `HttpServer` serves a folder or
handlers on a local address (127.0.0.1:47231 is the remote origin of the test build,
127.0.0.2:47231 a foreign one).

Only the python3 standard library and PyGObject (python3-gi) are used; the X tools are
xwininfo, xdpyinfo (x11-utils) and ImageMagick's import.
"""

import contextlib
import ctypes
import errno
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

E2E_DIR = Path(__file__).resolve().parent
PEERS_DIR = E2E_DIR / "peers"
SOURCE_DIR = Path(os.environ.get("VELTO_SOURCE_DIR", E2E_DIR.parent.parent))
DEFAULT_TIMEOUT = 20.0

REMOTE_ADDRESS = ("127.0.0.1", 47231)
FOREIGN_ADDRESS = ("127.0.0.2", 47231)


class WaitTimeout(AssertionError):
    """A condition that a test waited for did not come true in time."""


def wait_for(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05, message=None):
    """Polls `predicate` until it returns something true and returns that; raises
    WaitTimeout after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(message or f"timed out after {timeout} s waiting for {predicate}")
        time.sleep(interval)


def artifacts_root():
    root = os.environ.get("VELTO_ARTIFACTS")
    return Path(root) if root else Path(tempfile.gettempdir()) / "velto-e2e-artifacts"


def program_path(variable):
    """The path of a program the build made, from the environment ctest sets."""
    path = os.environ.get(variable)
    if not path:
        raise AssertionError(f"{variable} is not set: run the e2e tests through ctest, or set it by hand")
    return path


# ---- processes ----

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _own_group_and_die_with_parent():
    # Runs in the child before exec: a process group of its own, so that cleanup ends its
    # children too, and SIGTERM when the test process dies without cleaning up.
    os.setsid()
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def _end_process_group(popen, grace=3.0):
    if popen.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(popen.pid, signal.SIGTERM)
        try:
            popen.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    # Whatever is left of the group (the process or its children) is stopped hard.
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(popen.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        popen.wait(grace)


class Program:
    """A started program: its standard output is read line by line as it comes (and kept
    in `<name>.stdout`), standard error goes to `<name>.stderr`, standard input stays open
    until `close_stdin`."""

    def __init__(self, argv, env, folder, name, cwd=None):
        self.name = name
        self.argv = [str(a) for a in argv]
        self.stdout_path = folder / f"{name}.stdout"
        self.stderr_path = folder / f"{name}.stderr"
        self._lines = []
        self._lock = threading.Lock()
        self._stderr = open(self.stderr_path, "wb")
        self.popen = subprocess.Popen(
            self.argv, env=env, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr,
            preexec_fn=_own_group_and_die_with_parent)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        with open(self.stdout_path, "wb") as copy:
            for raw in self.popen.stdout:
                copy.write(raw)
                copy.flush()
                with self._lock:
                    self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    @property
    def pid(self):
        return self.popen.pid

    def lines(self):
        with self._lock:
            return list(self._lines)

    def stderr(self):
        return self.stderr_path.read_text(encoding="utf-8", errors="replace")

    def wait_for_line(self, pattern, timeout=DEFAULT_TIMEOUT, start=0):
        """Waits for a line of standard output (from index `start` on) that matches the
        regular expression `pattern` entirely; returns the match."""
        regex = re.compile(pattern)

        def found():
            for line in self.lines()[start:]:
                match = regex.fullmatch(line)
                if match:
                    return match
            if self.popen.poll() is not None:
                self._reader.join(2)
                for line in self.lines()[start:]:
                    if regex.fullmatch(line):
                        return regex.fullmatch(line)
                raise AssertionError(f"{self.name} ended with {self.popen.returncode} before printing "
                                     f"{pattern!r}; output {self.lines()!r}; stderr {self.stderr()!r}")
            return None

        return wait_for(found, timeout, message=f"{self.name} did not print {pattern!r}; "
                                                f"output so far {self.lines()!r}")

    def close_stdin(self):
        with contextlib.suppress(BrokenPipeError, OSError):
            self.popen.stdin.close()

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end and returns its exit status."""
        try:
            status = self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.name} did not end within {timeout} s") from None
        self._reader.join(2)
        return status

    def finish(self, timeout=DEFAULT_TIMEOUT):
        """Closes standard input (which ends the test programs) and returns the status."""
        self.close_stdin()
        return self.wait(timeout)

    def stop(self):
        self.close_stdin()
        _end_process_group(self.popen)
        self._reader.join(2)
        with contextlib.suppress(OSError):
            self.popen.stdout.close()
        self._stderr.close()


# ---- X ----

@dataclass
class Window:
    id: str
    title: str
    mapped: bool
    x: int
    y: int
    width: int
    height: int


def _find_display_and_start_xvfb(folder):
    for number in range(90, 200):
        if Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists():
            continue
        read_end, write_end = os.pipe()
        log = open(folder / f"xvfb-{number}.log", "wb")
        popen = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-displayfd",
             str(write_end)], stdout=log, stderr=log, pass_fds=(write_end,),
            preexec_fn=_own_group_and_die_with_parent)
        os.close(write_end)
        log.close()
        # Xvfb writes the display number once it accepts clients; it ends at once when
        # another server took the number first.
        with os.fdopen(read_end, "rb") as ready:
            answer = ready.readline().strip()
        if answer == str(number).encode() and popen.poll() is None:
            return popen, f":{number}"
        _end_process_group(popen)
    raise AssertionError("no free X display between :90 and :199")


# ---- D-Bus ----

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def connect_bus(address):
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def call(connection, name, path, interface, method, parameters=None, reply_type=None, timeout_ms=5000):
    reply = connection.call_sync(name, path, interface, method, parameters,
                                 GLib.VariantType(reply_type) if reply_type else None,
                                 Gio.DBusCallFlags.NONE, timeout_ms, None)
    return reply.unpack() if reply is not None else None


def name_owner(connection, name):
    try:
        return call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetNameOwner", GLib.Variant("(s)", (name,)), "(s)")[0]
    except GLib.Error:
        return None


class TrayItem:
    """One registered StatusNotifierItem, seen from the host's side."""

    INTERFACE = "org.kde.StatusNotifierItem"

    def __init__(self, connection, registered):
        self.connection = connection
        self.registered = registered
        self.bus_name, slash, path = registered.partition("/")
        self.path = slash + path

    def property(self, name):
        return call(self.connection, self.bus_name, self.path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (self.INTERFACE, name)), "(v)")[0]

    def properties(self):
        return call(self.connection, self.bus_name, self.path, "org.freedesktop.DBus.Properties", "GetAll",
                    GLib.Variant("(s)", (self.INTERFACE,)), "(a{sv})")[0]

    def _click(self, method, x, y):
        call(self.connection, self.bus_name, self.path, self.INTERFACE, method, GLib.Variant("(ii)", (x, y)))

    def activate(self, x=0, y=0):
        self._click("Activate", x, y)

    def secondary_activate(self, x=0, y=0):
        self._click("SecondaryActivate", x, y)

    def context_menu(self, x=0, y=0):
        self._click("ContextMenu", x, y)

    def menu_layout(self):
        """The menu as the host reads it: (revision, (id, properties, [children...]))."""
        return call(self.connection, self.bus_name, self.property("Menu"), "com.canonical.dbusmenu", "GetLayout",
                    GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")

    def menu_entries(self):
        """The top-level menu entries as [(dbusmenu id, properties)], in order."""
        _revision, (_root, _props, children) = self.menu_layout()
        return [(child[0], child[1]) for child in children]

    def click_menu_entry(self, entry_id):
        call(self.connection, self.bus_name, self.property("Menu"), "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (entry_id, "clicked", GLib.Variant("i", 0), int(time.time()) & 0xFFFFFFFF)))


class SniClient:
    """The tests' side of the panel: reads the watcher's items and talks to them."""

    def __init__(self, connection):
        self.connection = connection

    def registered_items(self):
        try:
            return call(self.connection, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                        "(v)")[0]
        except GLib.Error:
            return []

    def items(self):
        return [TrayItem(self.connection, registered) for registered in self.registered_items()]

    def wait_for_item(self, timeout=DEFAULT_TIMEOUT, predicate=lambda item: True):
        def found():
            return next((item for item in self.items() if predicate(item)), None)

        return wait_for(found, timeout, message="no tray item registered with the watcher")


# ---- HTTP ----

class HttpServer:
    """A local HTTP server in a thread. `routes` maps a path to a function
    (handler) -> None that answers through the BaseHTTPRequestHandler it gets, or to a
    (status, content type, body bytes) triple; other paths are served from `folder` (or
    answered 404). Every request is recorded as (method, path, headers dict)."""

    def __init__(self, address=REMOTE_ADDRESS, folder=None, routes=None):
        self.address = address
        self.folder = str(folder) if folder else None
        self.routes = dict(routes or {})
        self.requests = []
        self._server = None
        self._thread = None

    @property
    def origin(self):
        return f"http://{self.address[0]}:{self.address[1]}"

    def __enter__(self):
        outer = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=outer.folder or tempfile.gettempdir(), **kwargs)

            def log_message(self, *args):
                pass

            def handle_any(self):
                path = self.path.split("?", 1)[0]
                outer.requests.append((self.command, self.path, dict(self.headers.items())))
                route = outer.routes.get(path)
                if callable(route):
                    route(self)
                elif route is not None:
                    status, content_type, body = route
                    self.send_response(status)
                    self.send_header("Content-Type", content_type)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    if self.command != "HEAD":
                        self.wfile.write(body)
                elif outer.folder and self.command in ("GET", "HEAD"):
                    super().do_GET() if self.command == "GET" else super().do_HEAD()
                else:
                    self.send_error(404)

            do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = handle_any

        class Server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

        # The address is fixed, so another run of the tests (another build folder) may
        # hold it for a while: wait for it rather than fail at once.
        deadline = time.monotonic() + 3 * DEFAULT_TIMEOUT
        while True:
            try:
                self._server = Server(self.address, Handler)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() >= deadline:
                    raise
                time.sleep(0.2)
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
                                        daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(5)


class SilentListener:
    """Accepts TCP connections on an address and never answers them, so that a load
    from there neither finishes nor fails while the test looks; `accepted` holds them."""

    def __init__(self, address, family=socket.AF_INET):
        self.address = address
        self.family = family

    def __enter__(self):
        self._socket = socket.socket(self.family, socket.SOCK_STREAM)
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._socket.bind(self.address)
        self._socket.listen(8)
        self.accepted = []
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()
        return self

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                self.accepted.append(self._socket.accept()[0])

    def __exit__(self, *exc):
        with contextlib.suppress(OSError):
            self._socket.shutdown(socket.SHUT_RDWR)
        self._socket.close()
        self._thread.join(5)
        for connection in self.accepted:
            connection.close()



class ClassSetUpTestCase(unittest.TestCase):
    """A test case whose class is set up once, in `_set_up`, entering what it needs into
    `cls.stack`, which is closed when the class is done or its set-up fails."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls._set_up()
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def _set_up(cls):
        raise NotImplementedError

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()


class PageReports:
    """A "/report" route: keeps the results a page posts as JSON {"stage", "results"}, the
    first of each stage."""

    def __init__(self):
        self.stages = {}

    def record(self, stage, results):
        self.stages.setdefault(stage, results)

    def __call__(self, handler):
        length = int(handler.headers.get("Content-Length", "0"))
        body = json.loads(handler.rfile.read(length) or b"{}")
        self.record(body.get("stage"), body.get("results"))
        handler.send_response(204)
        handler.end_headers()

    def wait(self, stage, timeout=2 * DEFAULT_TIMEOUT):
        return wait_for(lambda: self.stages.get(stage), timeout,
                        message=f"the page posted no stage {stage!r}; got {sorted(self.stages, key=str)}")


# ---- the desktop ----

URL_HANDLER_ID = "velto-test-url-handler.desktop"
URL_HANDLER_TYPES = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                     "x-scheme-handler/tel", "x-scheme-handler/zoommtg", "inode/directory"]


class Desktop:
    """A private desktop session; see the module's text. Options:
        sni_host       start the StatusNotifierWatcher/host
        notifications  start the notification server
        body_markup    the notification server advertises "body-markup"
        file_manager   start the org.freedesktop.FileManager1 peer
        name           the artefacts subfolder (default: a time stamp)
    """

    def __init__(self, sni_host=True, notifications=True, body_markup=False, file_manager=False, name=None):
        self.options = {"sni_host": sni_host, "notifications": notifications, "file_manager": file_manager}
        self.body_markup = body_markup
        self.name = name or time.strftime("desktop-%Y%m%d-%H%M%S")
        self._programs = []
        self._peers = {}
        self._processes = []
        self._bus = None

    # -- set-up and clean-up --

    def __enter__(self):
        try:
            self._set_up()
        except BaseException:
            self._clean_up()
            raise
        return self

    def __exit__(self, *exc):
        self._clean_up()

    def _set_up(self):
        self.artifacts = artifacts_root() / self.name
        if self.artifacts.exists():
            shutil.rmtree(self.artifacts)
        self.artifacts.mkdir(parents=True)
        self.root = Path(tempfile.mkdtemp(prefix="velto-e2e-"))
        self.home = self.root / "home"
        self.config_home = self.home / ".config"
        self.data_home = self.home / ".local" / "share"
        self.cache_home = self.home / ".cache"
        self.runtime_dir = self.root / "runtime"
        for folder in (self.config_home, self.data_home, self.cache_home, self.runtime_dir):
            folder.mkdir(parents=True, mode=0o700)
        self.log_path = self.artifacts / "vigia.log"
        self.opened_path = self.root / "opened.txt"
        self.notifications_path = self.root / "notifications.jsonl"
        self.file_manager_path = self.root / "file-manager.jsonl"
        self.sni_log_path = self.artifacts / "sni-host.jsonl"

        self.xvfb, self.display = _find_display_and_start_xvfb(self.artifacts)
        self._processes.append(self.xvfb)
        self._start_bus()
        self.env = self._environment()
        self._install_url_handler()
        if self.options["sni_host"]:
            self.start_peer("sni_host")
        if self.options["notifications"]:
            self.start_peer("notification_server")
        if self.options["file_manager"]:
            self.start_peer("file_manager")

    def _start_bus(self):
        services = self.root / "dbus-services"
        services.mkdir()
        config = self.root / "bus.conf"
        config.write_text(BUS_CONFIG.format(socket=self.root / "bus", services=services), encoding="utf-8")
        log = open(self.artifacts / "dbus-daemon.log", "wb")
        self.dbus = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=log, preexec_fn=_own_group_and_die_with_parent)
        log.close()
        self._processes.append(self.dbus)
        self.bus_address = self.dbus.stdout.readline().decode().strip()
        if not self.bus_address:
            raise AssertionError("dbus-daemon printed no address")

    def _environment(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "DISPLAY", "VELTO_VIGIA"))}
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.cache_home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "VELTO_VIGIA_LOG": str(self.log_path),
            "GDK_BACKEND": "x11",
            "LANG": "C.UTF-8",
            # Keep GLib and GTK to what the session offers: no gvfs, dconf or a11y bus.
            "GIO_USE_VFS": "local",
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        })
        return env

    def _install_url_handler(self):
        applications = self.data_home / "applications"
        applications.mkdir(parents=True)
        (applications / URL_HANDLER_ID).write_text(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Velto test address handler\n"
            f"Exec={sys.executable} {PEERS_DIR / 'url_handler.py'} --record {self.opened_path} %u\n"
            f"MimeType={';'.join(URL_HANDLER_TYPES)};\n"
            "NoDisplay=true\n", encoding="utf-8")
        (self.config_home / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{t}={URL_HANDLER_ID}\n" for t in URL_HANDLER_TYPES),
            encoding="utf-8")

    def _clean_up(self):
        for program in reversed(self._programs):
            with contextlib.suppress(Exception):
                program.stop()
        for peer in list(self._peers.values()):
            with contextlib.suppress(Exception):
                peer.stop()
        self._peers.clear()
        if self._bus is not None:
            with contextlib.suppress(Exception):
                self._bus.close_sync(None)
        for popen in reversed(self._processes):
            with contextlib.suppress(Exception):
                _end_process_group(popen)
            if popen.stdout:
                popen.stdout.close()
        if getattr(self, "root", None):
            shutil.rmtree(self.root, ignore_errors=True)

    # -- programs and peers --

    def start(self, argv, env=None, unset=(), name=None, cwd=None):
        """Starts a program in the session. `env` adds or replaces variables, `unset` names
        variables to leave out (e.g. "DISPLAY")."""
        environment = dict(self.env)
        environment.update(env or {})
        for variable in unset:
            environment.pop(variable, None)
        name = name or f"{Path(str(argv[0])).name}-{len(self._programs) + 1}"
        program = Program(argv, environment, self.artifacts, name, cwd=cwd)
        self._programs.append(program)
        return program

    def run(self, argv, env=None, unset=(), timeout=DEFAULT_TIMEOUT):
        """Runs a program to its end; returns (status, stdout lines)."""
        program = self.start(argv, env=env, unset=unset)
        status = program.finish(timeout)
        return status, program.lines()

    PEER_ARGUMENTS = {
        "sni_host": lambda self: ["--log", self.sni_log_path],
        "notification_server": lambda self: ["--record", self.notifications_path]
        + (["--body-markup"] if self.body_markup else []),
        "file_manager": lambda self: ["--record", self.file_manager_path],
    }

    def start_peer(self, peer):
        """Starts peers/<peer>.py on the bus and waits until it owns its names."""
        if peer in self._peers:
            raise AssertionError(f"{peer} is already running")
        ready = self.root / f"{peer}.ready"
        ready.unlink(missing_ok=True)
        argv = [sys.executable, PEERS_DIR / f"{peer}.py", "--ready-file", ready] + self.PEER_ARGUMENTS[peer](self)
        program = Program(argv, self.env, self.artifacts, f"peer-{peer}-{time.monotonic_ns()}")
        self._peers[peer] = program

        def started():
            if program.popen.poll() is not None:
                raise AssertionError(f"peer {peer} ended: {program.stderr()}")
            return ready.exists()

        wait_for(started, message=f"peer {peer} did not get ready")
        return program

    def stop_peer(self, peer):
        self._peers.pop(peer).stop()

    # -- what the session saw --

    @property
    def bus(self):
        """A connection of the test process to the session bus."""
        if self._bus is None:
            self._bus = connect_bus(self.bus_address)
        return self._bus

    def tray_host(self):
        return SniClient(self.bus)

    def notifications(self):
        return _read_json_lines(self.notifications_path)

    def file_manager_calls(self):
        return _read_json_lines(self.file_manager_path)

    def opened_addresses(self):
        if not self.opened_path.exists():
            return []
        return self.opened_path.read_text(encoding="utf-8").splitlines()

    def read_log(self):
        return self.log_path.read_text(encoding="utf-8") if self.log_path.exists() else ""

    def default_application(self, content_type):
        """What `gio mime` names as the default application for a type, or None."""
        output = subprocess.run(["gio", "mime", content_type], env=self.env, capture_output=True, text=True,
                                timeout=DEFAULT_TIMEOUT).stdout
        match = re.search(r"Default application for .*?: (\S+)", output)
        return match.group(1) if match else None

    # -- X --

    def _x(self, argv):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=DEFAULT_TIMEOUT,
                              check=True).stdout

    def windows(self):
        """The top-level windows (children of the root), mapped or not."""
        listing = self._x(["xwininfo", "-root", "-children"])
        result = []
        for window_id in re.findall(r"^\s+(0x[0-9a-f]+)", listing, re.MULTILINE):
            try:
                info = self._x(["xwininfo", "-id", window_id])
            except subprocess.CalledProcessError:
                continue  # gone in between
            title = re.search(r'xwininfo: Window id: \S+ (?:"(.*)"|\(has no name\))', info)
            field = lambda label: int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))  # noqa: E731
            result.append(Window(
                id=window_id, title=(title.group(1) or "") if title else "",
                mapped="Map State: IsViewable" in info, x=field("Absolute upper-left X"),
                y=field("Absolute upper-left Y"), width=field("Width"), height=field("Height")))
        return result

    def windows_named(self, title):
        """Every window in the whole tree (not only top-level) whose name is `title`, with
        its absolute position; `mapped` says whether it is viewable."""
        tree = self._x(["xwininfo", "-root", "-tree"])
        pattern = re.compile(r'^\s+(0x[0-9a-f]+) "(.*?)":.*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$',
                             re.MULTILINE)
        result = []
        for window_id, name, width, height, x, y in pattern.findall(tree):
            if name != title:
                continue
            try:
                mapped = "Map State: IsViewable" in self._x(["xwininfo", "-id", window_id])
            except subprocess.CalledProcessError:
                continue
            result.append(Window(id=window_id, title=name, mapped=mapped, x=int(x), y=int(y), width=int(width),
                                 height=int(height)))
        return result

    def click(self, x, y, button=1):
        """Moves the pointer to (x, y) on the screen and clicks `button` there."""
        self._x(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])

    def key(self, name):
        self._x(["xdotool", "key", name])

    def screenshot(self, name, window=None):
        """Saves the screen (or one window, by id) as <artefacts>/<name>.png; returns the path."""
        path = self.artifacts / f"{name}.png"
        self._x(["import", "-window", window or "root", str(path)])
        return path


def _read_json_lines(path):
    if not path.exists():
        return []
    return [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines() if line.strip()]
