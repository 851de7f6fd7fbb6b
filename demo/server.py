#!/usr/bin/env python3
"""A local stand-in of the remote Velto application, for the demo and the end-to-end tests.

It serves the demo pages (demo/paginas/) on 127.0.0.1:47231, the remote origin of the test
build, and an admin endpoint on 127.0.0.1:47232 that takes the site down and brings it back:

    GET /down[?seconds=N][&mode=refuse|reset]   the site stops answering (for N seconds,
                                                or until /up)
    GET /up                                     the site answers again
    GET /status                                 JSON: up, mode, down_until, slow_seconds,
                                                home, requests (count), recent (paths)
    GET /home?page=inicio|trava|lenta           which page "/" serves from now on
    GET /slow?seconds=N                         how long the slow page keeps the client
                                                waiting

While the site is down it either refuses connections (mode "refuse": the listening socket
is closed, which is what a dead server looks like) or accepts and resets them at once
(mode "reset"). Connections in flight (the slow page) are cut in both modes.

Paths of the site:
    /                           the page chosen with --home (default: inicio)
    /inicio, /trava, /lenta     the pages; /lenta answers after --slow-seconds
    /demo.css, /demo.js         their style and script
    /updates/velto/latest.json  204: no update, so the shell's update check stays quiet

Only the Python standard library is used. Ctrl-C (SIGINT) or SIGTERM ends the server.
"""

import argparse
import json
import signal
import socket
import struct
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

PAGES_DIR = Path(__file__).resolve().parent / "paginas"
PAGES = ("inicio", "trava", "lenta")
MODES = ("refuse", "reset")
UPDATE_FEED = "/updates/velto/latest.json"
RECENT_KEPT = 100

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
}


def log(message):
    print(f"demo: {message}", file=sys.stderr, flush=True)


class Site:
    """The demo site's state and the life of its listening socket."""

    def __init__(self, host, port, admin_port, home, slow_seconds, mode, quiet):
        self.host = host
        self.port = port
        self.admin_port = admin_port
        self.home = home
        self.slow_seconds = slow_seconds
        self.mode = mode
        self.quiet = quiet
        self._lock = threading.RLock()
        # Held through a whole change between up and down, so that they never overlap.
        self._transition = threading.Lock()
        self._server = None
        self._thread = None
        self._down = False
        self._down_until = None
        self._return_timer = None
        # Set while the site is down: wakes the slow page's handlers so they give up.
        self._cut = threading.Event()
        self._connections = set()
        self.request_count = 0
        self.recent = []

    # ---- state ----

    def status(self):
        with self._lock:
            return {
                "up": not self._down,
                "mode": self.mode,
                "down_until": self._down_until,
                "slow_seconds": self.slow_seconds,
                "home": self.home,
                "requests": self.request_count,
                "recent": list(self.recent),
            }

    def is_down(self):
        with self._lock:
            return self._down

    def record(self, method, path):
        with self._lock:
            self.request_count += 1
            self.recent.append({"at": round(time.time(), 3), "method": method, "path": path})
            del self.recent[:-RECENT_KEPT]
        if not self.quiet:
            log(f"{method} {path}")

    def track(self, connection, open_):
        with self._lock:
            if open_:
                self._connections.add(connection)
            else:
                self._connections.discard(connection)

    # ---- up and down ----

    def start(self):
        with self._transition, self._lock:
            self._listen()

    def _listen(self):
        site = self

        class Server(ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def process_request(self, request, client_address):
                if site.is_down():
                    # Mode "reset": the connection is accepted and reset without a word.
                    reset(request)
                    return
                site.track(request, True)
                super().process_request(request, client_address)

            def shutdown_request(self, request):
                site.track(request, False)
                super().shutdown_request(request)

            def handle_error(self, request, client_address):
                # A client that went away, or a connection cut by going down.
                if not isinstance(sys.exc_info()[1], OSError):
                    super().handle_error(request, client_address)

        self._server = Server((self.host, self.port), SiteHandler)
        self._server.site = self
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
                                        name="site", daemon=True)
        self._thread.start()

    def go_down(self, seconds=None, mode=None):
        with self._transition:
            with self._lock:
                if mode is not None:
                    self.mode = mode
                self._cancel_return()
                self._down_until = round(time.time() + seconds, 3) if seconds is not None else None
                if seconds is not None:
                    self._return_timer = threading.Timer(seconds, self.come_up)
                    self._return_timer.daemon = True
                    self._return_timer.start()
                if not self._down:
                    self._down = True
                    self._cut.set()
                    for connection in list(self._connections):
                        cut(connection)
                # Mode "refuse" closes the listening socket; mode "reset" keeps one open
                # (also when the mode changes while the site is down).
                listener = None
                if self.mode == "refuse":
                    listener = self._take_listener()
                elif self._server is None:
                    self._listen()
            # Outside the state lock: the serving thread takes it for every connection.
            close_listener(listener)
        log("fora do ar" + (f" por {seconds:g} s" if seconds is not None else " até /up")
            + f" (modo {self.mode})")

    def come_up(self):
        with self._transition:
            with self._lock:
                self._cancel_return()
                self._down_until = None
                if not self._down:
                    return
                self._down = False
                self._cut = threading.Event()
                if self._server is None:
                    self._listen()
        log("no ar de novo")

    def _cancel_return(self):
        if self._return_timer is not None:
            self._return_timer.cancel()
            self._return_timer = None

    def _take_listener(self):
        listener = (self._server, self._thread)
        self._server = self._thread = None
        return listener

    def stop(self):
        with self._transition:
            with self._lock:
                self._cancel_return()
                self._cut.set()
                for connection in list(self._connections):
                    cut(connection)
                listener = self._take_listener()
            close_listener(listener)

    def cut_event(self):
        with self._lock:
            return self._cut


def close_listener(listener):
    if listener is None or listener[0] is None:
        return
    server, thread = listener
    server.shutdown()
    server.server_close()
    thread.join(5)


def reset(connection):
    """Closes a connection that nobody else uses so that the peer sees a reset."""
    try:
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    try:
        connection.close()
    except OSError:
        pass


def cut(connection):
    """Ends a connection that a handler thread still owns: the peer gets no answer, and the
    descriptor stays valid until the handler closes it."""
    try:
        connection.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


class SiteHandler(BaseHTTPRequestHandler):
    server_version = "VeltoDemo/1.0"

    def log_message(self, *args):
        pass

    @property
    def site(self):
        return self.server.site

    def send_body(self, status, content_type, body, extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        path = urlsplit(self.path).path
        self.site.record(self.command, self.path)
        if path == UPDATE_FEED:
            self.send_response(HTTPStatus.NO_CONTENT)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/favicon.ico":
            self.send_body(HTTPStatus.NOT_FOUND, "text/plain; charset=utf-8", b"")
            return
        if path == "/":
            page = self.site.home
        else:
            page = path.strip("/")
        if page in PAGES:
            self.serve_page(page)
            return
        if path in ("/demo.css", "/demo.js"):
            file = PAGES_DIR / path.lstrip("/")
            self.send_body(HTTPStatus.OK, CONTENT_TYPES[file.suffix], file.read_bytes())
            return
        self.send_body(HTTPStatus.NOT_FOUND, "text/html; charset=utf-8",
                       "<!doctype html><meta charset=utf-8><title>Não achei</title>"
                       "<p>Esta página não existe. <a href=\"/\">Voltar ao início</a></p>".encode())

    do_HEAD = do_GET

    def serve_page(self, page):
        site = self.site
        if page == "lenta":
            seconds = site.slow_seconds
            # Waits, but gives up as soon as the site goes down.
            if site.cut_event().wait(seconds):
                return
        else:
            seconds = 0
        text = (PAGES_DIR / f"{page}.html").read_text(encoding="utf-8")
        text = (text.replace("{SEGUNDOS_LENTA}", f"{seconds:g}")
                .replace("{PORTA_ADMIN}", str(site.admin_port)))
        self.send_body(HTTPStatus.OK, CONTENT_TYPES[".html"], text.encode("utf-8"))


class AdminHandler(BaseHTTPRequestHandler):
    server_version = "VeltoDemoAdmin/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, value):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        # The demo page (another port, so another origin) calls these with fetch.
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        site = self.server.site
        parts = urlsplit(self.path)
        query = {k: v[-1] for k, v in parse_qs(parts.query).items()}
        try:
            if parts.path == "/down":
                seconds = float(query["seconds"]) if "seconds" in query else None
                mode = query.get("mode")
                if mode is not None and mode not in MODES:
                    raise ValueError(f"mode must be one of {', '.join(MODES)}")
                if seconds is not None and seconds < 0:
                    raise ValueError("seconds must not be negative")
                site.go_down(seconds, mode)
            elif parts.path == "/up":
                site.come_up()
            elif parts.path == "/home":
                page = query.get("page")
                if page not in PAGES:
                    raise ValueError(f"page must be one of {', '.join(PAGES)}")
                site.home = page
            elif parts.path == "/slow":
                seconds = float(query["seconds"])
                if seconds < 0:
                    raise ValueError("seconds must not be negative")
                site.slow_seconds = seconds
            elif parts.path != "/status":
                self.answer(HTTPStatus.NOT_FOUND, {"error": f"unknown path {parts.path}"})
                return
        except (KeyError, ValueError) as error:
            self.answer(HTTPStatus.BAD_REQUEST, {"error": str(error)})
            return
        self.answer(HTTPStatus.OK, site.status())

    do_HEAD = do_GET


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Local stand-in of the remote Velto application.")
    parser.add_argument("--host", default="127.0.0.1", help="address to serve on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=47231, help="port of the site (default 47231)")
    parser.add_argument("--admin-port", type=int, default=47232, help="port of the admin endpoint (default 47232)")
    parser.add_argument("--home", choices=PAGES, default="inicio", help='the page that "/" serves')
    parser.add_argument("--slow-seconds", type=float, default=50.0,
                        help="how long /lenta keeps the client waiting (default 50)")
    parser.add_argument("--down-after", type=float, metavar="S",
                        help="take the site down S seconds after start (0: start down)")
    parser.add_argument("--down-for", type=float, metavar="N",
                        help="with --down-after: come back after N seconds (default: stay down until /up)")
    parser.add_argument("--down-mode", choices=MODES, default="refuse",
                        help="refuse connections (default) or accept and reset them")
    parser.add_argument("--quiet", action="store_true", help="do not log each request on standard error")
    args = parser.parse_args(argv)
    if args.down_for is not None and args.down_after is None:
        parser.error("--down-for needs --down-after")
    return args


def main(argv=None):
    args = parse_arguments(argv)
    site = Site(args.host, args.port, args.admin_port, args.home, args.slow_seconds, args.down_mode, args.quiet)

    class AdminServer(ThreadingHTTPServer):
        allow_reuse_address = True
        daemon_threads = True

    admin = AdminServer((args.host, args.admin_port), AdminHandler)
    admin.site = site
    site.start()
    threading.Thread(target=admin.serve_forever, kwargs={"poll_interval": 0.1}, name="admin", daemon=True).start()

    if args.down_after is not None:
        if args.down_after == 0:
            site.go_down(args.down_for)
        else:
            timer = threading.Timer(args.down_after, site.go_down, args=(args.down_for,))
            timer.daemon = True
            timer.start()

    stop = threading.Event()
    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda *_: stop.set())
    # One line on standard output once both ports accept: scripts wait for it.
    print(f"demo: servindo http://{args.host}:{args.port}/ (admin http://{args.host}:{args.admin_port}/)",
          flush=True)
    while not stop.wait(1):
        pass
    site.stop()
    admin.shutdown()
    admin.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
