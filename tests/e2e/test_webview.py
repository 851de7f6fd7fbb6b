"""The GTK backend's windows and web views, end to end.

Most tests drive the webview probe (programs/webview_probe.cpp): the platform with the
GTK backend and the test build's context, whose one window "main" opens
http://127.0.0.1:47231/ hidden. The probe prints every navigation its hook is asked about
(refusing any address that holds "blocked"), every page load, window event, and the
answers to the commands the test writes to its standard input. The last class runs the
real program of the test build, velto-teste.
"""

import contextlib
import ctypes
import json
import re
import subprocess
import unittest
from pathlib import Path

import harness

PAGES = Path(__file__).resolve().parent / "pages"
REMOTE = "http://127.0.0.1:47231"
FOREIGN = "http://127.0.0.2:47231"
TITLE = "Velto"


def main_windows(desktop):
    """The X windows titled "Velto" that are application windows (the tray's stand-in
    icon has the same title but is icon-sized)."""
    return [w for w in desktop.windows() if w.title == TITLE and w.width >= 900]


class ResultSink:
    """A "/result" route: keeps the JSON bodies that pages POST to it."""

    def __init__(self):
        self.bodies = []

    def __call__(self, handler):
        length = int(handler.headers.get("Content-Length", "0"))
        self.bodies.append(json.loads(handler.rfile.read(length) or b"null"))
        handler.send_response(204)
        handler.end_headers()

    def for_frame(self, frame, timeout=harness.DEFAULT_TIMEOUT):
        """The results that the frame named `frame` posted, once it has."""
        return harness.wait_for(
            lambda: next((b["results"] for b in self.bodies if b.get("frame") == frame), None), timeout,
            message=f"the frame {frame} posted no results; got {self.bodies!r}")


def redirect_to(location):
    def answer(handler):
        handler.send_response(302)
        handler.send_header("Location", location)
        handler.send_header("Content-Length", "0")
        handler.end_headers()
    return answer


class Probe:
    """The webview probe running in a desktop."""

    def __init__(self, desktop, *options, env=None, unset=(), cwd=None, name=None):
        self.desktop = desktop
        self.program = desktop.start([harness.program_path("VELTO_WEBVIEW_PROBE"), *options], env=env,
                                     unset=unset, cwd=cwd, name=name)

    def wait_ready(self):
        self.program.wait_for_line("ready")
        return self

    def lines(self):
        return self.program.lines()

    def wait_for_line(self, pattern, start=0, timeout=harness.DEFAULT_TIMEOUT):
        return self.program.wait_for_line(pattern, timeout=timeout, start=start)

    def ask(self, command, timeout=harness.DEFAULT_TIMEOUT):
        """Writes one command and returns the text of the answer that follows it."""
        start = len(self.lines())
        self.program.popen.stdin.write((command + "\n").encode())
        self.program.popen.stdin.flush()
        return self.wait_for_line(r"result (.*)", start=start, timeout=timeout).group(1)

    def evaluate(self, script):
        return json.loads(self.ask("eval " + script))

    def wait_for_finished_load(self, url, start=0):
        return self.wait_for_line(r"load finished " + _literal(url), start=start)

    def main_window(self, mapped=None):
        """The X window titled "Velto" (waiting until it is mapped or unmapped, if asked)."""
        def found():
            windows = main_windows(self.desktop)
            if len(windows) == 1 and (mapped is None or windows[0].mapped == mapped):
                return windows[0]
            return None
        return harness.wait_for(found, message=f"no single window titled {TITLE} (mapped {mapped})")

    def stop(self):
        self.program.stop()


def _literal(text):
    return re.escape(text)


def size_hints(desktop, window_id):
    return subprocess.run(["xprop", "-id", window_id, "WM_NORMAL_HINTS"], env=desktop.env, capture_output=True,
                          text=True, timeout=harness.DEFAULT_TIMEOUT, check=True).stdout


def request_close(display, window_id):
    """Asks the window to close the way a window manager does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f"cannot open {display}")
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window_id, 16)
        event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(connection, event.xclient.window, 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


class WebviewTestCase(unittest.TestCase):
    """One desktop for the class, with the remote and a foreign origin serving pages/."""

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls.desktop = cls.stack.enter_context(
                harness.Desktop(sni_host=False, notifications=False, name=cls.__name__))
            cls.results = ResultSink()
            cls.routes = {"/result": cls.results, "/redirect-away": redirect_to("/blocked-target.html"),
                          "/redirect-home": redirect_to("/plain.html")}
            cls.remote = cls.stack.enter_context(
                harness.HttpServer(harness.REMOTE_ADDRESS, folder=PAGES, routes=cls.routes))
            cls.foreign = cls.stack.enter_context(
                harness.HttpServer(harness.FOREIGN_ADDRESS, folder=PAGES, routes={"/result": cls.results}))
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def start_probe(self, *options, **kwargs):
        probe = Probe(self.desktop, *options, **kwargs)
        self.addCleanup(probe.stop)
        return probe.wait_ready()

    def requested_paths(self, server):
        return [path for _method, path, _headers in server.requests]


class WindowTest(WebviewTestCase):

    def test_window_starts_unmapped_and_shows_centred_at_its_size(self):
        probe = self.start_probe()
        hidden = probe.main_window(mapped=False)
        self.assertEqual(probe.ask("visible"), "false")

        self.assertEqual(probe.ask("show"), "ok")
        shown = probe.main_window(mapped=True)
        self.assertEqual(shown.id, hidden.id)
        self.assertEqual((shown.width, shown.height), (1280, 800))
        # Centred on the 1920 x 1080 screen.
        self.assertEqual((shown.x, shown.y), ((1920 - 1280) // 2, (1080 - 800) // 2))
        self.assertIn("minimum size: 900 by 600", size_hints(self.desktop, shown.id))
        self.assertEqual(probe.ask("visible"), "true")

        self.assertEqual(probe.ask("hide"), "ok")
        probe.main_window(mapped=False)
        self.assertEqual(probe.ask("visible"), "false")

    def test_close_request(self):
        cases = [
            # (probe options, window mapped afterwards, visible answer, destroyed)
            (["--keep-on-close"], False, "false", False),
            ([], None, "error no window", True),
        ]
        for options, mapped, visible, destroyed in cases:
            with self.subTest(options=options):
                probe = self.start_probe("--show", *options)
                window = probe.main_window(mapped=True)
                start = len(probe.lines())
                request_close(self.desktop.display, window.id)
                probe.wait_for_line("window close_requested", start=start)
                if destroyed:
                    probe.wait_for_line("window destroyed", start=start)
                    harness.wait_for(lambda: not main_windows(self.desktop),
                                     message="the closed window is still there")
                else:
                    probe.main_window(mapped=mapped)
                    self.assertNotIn("window destroyed", probe.lines()[start:])
                self.assertEqual(probe.ask("visible"), visible)
                probe.stop()

    def test_window_queries(self):
        probe = self.start_probe("--show")
        probe.main_window(mapped=True)
        cases = [
            ("inner_size", {"width": 1280, "height": 800}),
            ("inner_position", {"x": 320, "y": 140}),
            ("scale_factor", 1.0),
            ("is_decorated", True),
            ("is_resizable", True),
            ("is_closable", True),
            ("is_minimized", False),
            ("is_fullscreen", False),
            ("primary_monitor", {"name": None, "position": {"x": 0, "y": 0}, "scaleFactor": 1.0,
                                 "size": {"width": 1920, "height": 1080}}),
        ]
        for query, expected in cases:
            with self.subTest(query=query):
                answer = probe.ask("query " + query)
                value = json.loads(answer)
                if query == "primary_monitor":
                    value["name"] = None  # the X server names the output as it likes
                self.assertEqual(value, expected)
        self.assertTrue(probe.ask("query no_such_query").startswith("error "))


class NavigationTest(WebviewTestCase):

    def test_first_load_passes_the_hook_then_reports_start_and_finish(self):
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        events = [line for line in probe.lines() if line.startswith(("navigation", "load "))]
        self.assertEqual(events, ["navigation " + REMOTE + "/", "load started " + REMOTE + "/",
                                  "load finished " + REMOTE + "/"])
        self.assertIn("/", self.requested_paths(self.remote))

    def test_refused_program_navigation_never_reaches_the_server(self):
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        start = len(probe.lines())
        self.assertEqual(probe.ask("navigate " + REMOTE + "/blocked-by-program.html"), "ok")
        probe.wait_for_line("navigation-refused " + _literal(REMOTE + "/blocked-by-program.html"), start=start)
        self.assertEqual(probe.evaluate("location.href"), REMOTE + "/")
        self.assertNotIn("/blocked-by-program.html", self.requested_paths(self.remote))

    def test_refused_page_navigation_keeps_the_page(self):
        cases = [
            ("assignment", "location.href = '/blocked-by-script.html'", REMOTE + "/blocked-by-script.html"),
            ("link", "document.getElementById('away').click()", REMOTE + "/blocked-by-link.html"),
            ("foreign", "location.href = '" + FOREIGN + "/blocked.html'", FOREIGN + "/blocked.html"),
            ("redirect", "location.href = '/redirect-away'", REMOTE + "/blocked-target.html"),
        ]
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        for name, script, refused in cases:
            with self.subTest(name):
                start = len(probe.lines())
                probe.evaluate(script)
                probe.wait_for_line("navigation-refused " + _literal(refused), start=start)
                # Nothing of the refused address is shown: the page stays, scripts and all.
                harness.wait_for(lambda: probe.evaluate("document.readyState") == "complete")
                self.assertEqual(probe.evaluate("location.href"), REMOTE + "/")
                self.assertEqual(probe.evaluate("document.title"), "Velto test page")
                self.assertFalse([line for line in probe.lines()[start:] if line.startswith("load finished")
                                  and "blocked" in line])

    def test_another_applications_address_without_a_gesture_meets_no_hook(self):
        # The engine does not say which frame asked: without a gesture of the user nothing
        # is launched, and the hook is not asked. The navigation after it is decided after
        # it, so its line comes once the mail address has been dropped.
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        start = len(probe.lines())
        probe.evaluate("location.href = 'mailto:blocked@example.com'; setTimeout(() => { location.href = '/blocked-by-script.html'; }, 100)")
        probe.wait_for_line("navigation-refused " + _literal(REMOTE + "/blocked-by-script.html"), start=start)
        self.assertFalse([line for line in probe.lines()[start:] if "mailto:" in line and line.startswith("navigation")])
        self.assertEqual(probe.evaluate("location.href"), REMOTE + "/")

    def test_allowed_redirect_meets_the_hook_for_its_target(self):
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        start = len(probe.lines())
        probe.evaluate("location.href = '/redirect-home'")
        probe.wait_for_finished_load(REMOTE + "/plain.html", start=start)
        navigations = [line for line in probe.lines()[start:] if line.startswith("navigation")]
        self.assertEqual(navigations, ["navigation " + REMOTE + "/redirect-home",
                                       "navigation " + REMOTE + "/plain.html"])

    def test_frames_load_without_the_hook(self):
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        start = len(probe.lines())
        probe.ask("navigate " + REMOTE + "/frames.html")
        probe.wait_for_finished_load(REMOTE + "/frames.html", start=start)
        harness.wait_for(lambda: "/blocked-frame.html" in self.requested_paths(self.remote)
                         and "/plain.html?blocked-foreign-frame" in self.requested_paths(self.foreign),
                         message="the frames did not load")
        navigations = [line for line in probe.lines()[start:] if line.startswith("navigation")]
        self.assertEqual(navigations, ["navigation " + REMOTE + "/frames.html"])

    def test_long_data_address_loads(self):
        filler = "x" * 6000
        address = "data:text/html,<title>offline</title><p>" + filler + "</p>"
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        start = len(probe.lines())
        self.assertEqual(probe.ask("navigate " + address), "ok")
        probe.wait_for_line("navigation " + _literal(address), start=start)
        probe.wait_for_finished_load(address, start=start)
        self.assertEqual(probe.evaluate("document.title"), "offline")
        self.assertEqual(probe.evaluate("document.body.textContent.length"), len(filler))


class ProfileTest(WebviewTestCase):

    def test_profile_persists_between_starts(self):
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        probe.evaluate("document.cookie = 'kept=yes; max-age=3600; path=/'; localStorage.setItem('kept', 'yes')")
        self.assertIn("kept=yes", probe.evaluate("document.cookie"))
        harness.wait_for(lambda: any((self.desktop.data_home / "com.tarvo.app" / "webview").rglob("cookies*")),
                         message="no cookie store in the profile folder")
        self.assertEqual(probe.program.finish(), 0)

        again = self.start_probe()
        again.wait_for_finished_load(REMOTE + "/")
        self.assertIn("kept=yes", again.evaluate("document.cookie"))
        self.assertEqual(again.evaluate("localStorage.getItem('kept')"), "yes")
        self.assertTrue((self.desktop.cache_home / "com.tarvo.app" / "webview").is_dir())


class EvaluateTest(WebviewTestCase):

    def test_results_as_json(self):
        cases = [
            ("1 + 1", 2),
            ("'a' + 'b'", "ab"),
            ("({list: [1, null, 'x'], nested: {yes: true}})", {"list": [1, None, "x"], "nested": {"yes": True}}),
            ("document.title", "Velto test page"),
            ("undefined", None),
            ("null", None),
            ("(function () { throw new Error('no'); })()", None),
            ("Symbol('no JSON form')", None),
            ("'ç ✓'", "ç ✓"),
        ]
        probe = self.start_probe()
        probe.wait_for_finished_load(REMOTE + "/")
        for script, expected in cases:
            with self.subTest(script=script):
                self.assertEqual(probe.evaluate(script), expected)


class ProgramTest(WebviewTestCase):
    """The real program of the test build."""

    def start_program(self, *arguments, **kwargs):
        program = self.desktop.start([harness.program_path("VELTO_TEST_PROGRAM"), *arguments], **kwargs)
        self.addCleanup(program.stop)
        return program

    def wait_for_window(self, mapped):
        def found():
            windows = main_windows(self.desktop)
            return windows[0] if len(windows) == 1 and windows[0].mapped == mapped else None
        return harness.wait_for(found, message=f"no window titled {TITLE} (mapped {mapped})")

    def test_background_start_keeps_the_window_unmapped_and_loads_the_base_address(self):
        before = len(self.remote.requests)
        program = self.start_program("--velto-background")
        self.wait_for_window(mapped=False)
        harness.wait_for(lambda: ("GET", "/") in [(m, p) for m, p, _h in self.remote.requests[before:]],
                         message="the web view did not ask for the base address")
        self.assertIsNone(program.popen.poll())

    def test_start_shows_the_window(self):
        self.start_program()
        window = self.wait_for_window(mapped=True)
        self.assertEqual((window.width, window.height), (1280, 800))
        self.assertEqual((window.x, window.y), (320, 140))

    def test_no_display_ends_with_101(self):
        program = self.start_program(env={"DISPLAY": ":1999"})
        self.assertEqual(program.wait(), 101)
        self.assertIn("Erro ao iniciar o Velto: cannot open display: :1999", program.stderr())


if __name__ == "__main__":
    unittest.main()
