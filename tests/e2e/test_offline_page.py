"""The offline page, end to end.

The real program, velto-teste, is started while its remote address drops every
connection unanswered: its first load fails, the liveness check finds no signal and
shows the offline page (about 13 s after the start). Screenshots of its window (kept as
artefacts) are checked pixel by pixel, in the light and in the dark scheme
(GTK_THEME=Adwaita:dark, which WebKitGTK follows), and a click on "Tentar agora" once the
server answers brings the remote page back.

The webview probe, which can evaluate scripts in its page, shows the same page built from
the program's template the way the program builds it, to read the countdown as a number.
"""

import re
import subprocess
import time
import unittest
import urllib.parse

import harness
from test_webview import Probe, main_windows

REMOTE = "http://127.0.0.1:47231"
TEMPLATE = (harness.SOURCE_DIR / "assets" / "pagina_sem_conexao.html").read_text(encoding="utf-8")
OFFLINE_LOGGED = "sem conexão: tenta de novo em 10 s"
OFFLINE_NAVIGATION = "navegando: data:(página de sem conexão)"
BACK_PAGE = (200, "text/html; charset=utf-8",
             "<!doctype html><meta charset=utf-8><title>De volta</title><p>De volta</p>".encode())

LIGHT = {"background": (0xF2, 0xF2, 0xF7), "card": (0xFF, 0xFF, 0xFF)}
DARK = {"background": (0x00, 0x00, 0x00), "card": (0x1C, 0x1C, 0x1E)}
ACCENT = (0xD9, 0x77, 0x57)


def offline_page_url(seconds, destination):
    """The data address of the offline page, made as the program makes it: the template
    filled in, the destination escaped for HTML, every byte but the unreserved ones
    percent-encoded."""
    page = TEMPLATE.replace("{SEGUNDOS}", str(seconds))
    escaped = destination.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")
    page = page.replace("{DESTINO}", escaped)
    return "data:text/html;charset=utf-8," + urllib.parse.quote(page.encode("utf-8"), safe="")


def log_messages(desktop):
    return re.findall(r"^\[vigia [0-9.]+\] (.*)$", desktop.read_log(), re.MULTILINE)


# ---- pixels, through ImageMagick ----

def pixel(path, x, y):
    output = subprocess.run(["convert", str(path), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                            capture_output=True, text=True, timeout=harness.DEFAULT_TIMEOUT, check=True).stdout
    match = re.search(r"^0,0: \((\d+),(\d+),(\d+)", output, re.MULTILINE)
    if not match:
        raise AssertionError(f"cannot read a pixel of {path}: {output!r}")
    return tuple(int(v) for v in match.groups())


def region(path, x, y, width, height):
    """The raw RGB bytes of a rectangle of an image."""
    return subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                          capture_output=True, timeout=harness.DEFAULT_TIMEOUT, check=True).stdout


def close_to(colour, expected, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def visible_changes(before, after, box, threshold=64):
    """The points of the rectangle `box` (x, y, width, height) where the two images differ
    by more than `threshold` in a colour channel. A repainted area may differ in its
    anti-aliasing by a few levels; a changed glyph differs by far more."""
    x0, y0, width, _height = box
    a, b = region(before, *box), region(after, *box)
    return [(x0 + (k // 3) % width, y0 + (k // 3) // width) for k in range(0, len(a), 3)
            if max(abs(a[k] - b[k]), abs(a[k + 1] - b[k + 1]), abs(a[k + 2] - b[k + 2])) > threshold]


def find_colour_box(path, colour, size, min_run=40):
    """The bounding box (x0, y0, x1, y1) of the rows of an image of `size` that hold at
    least `min_run` pixels of `colour`: the link drawn as a button, not the brand dot."""
    width, height = size
    data = region(path, 0, 0, width, height)
    rows = []
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        xs = [x for x in range(width) if close_to(row[3 * x:3 * x + 3], colour)]
        if len(xs) >= min_run:
            rows.append((y, xs[0], xs[-1]))
    if not rows:
        return None
    return (min(r[1] for r in rows), rows[0][0], max(r[2] for r in rows), rows[-1][0])


class FrontDoor:
    """The "/" route of the remote address: while closed, it drops every connection
    without an answer, so the web view's load fails as with no server at all (the server
    holds the address all the same, so no other server can take it meanwhile); once
    opened, it serves a page."""

    def __init__(self):
        self.open = False

    def __call__(self, handler):
        if not self.open:
            handler.close_connection = True
            return
        status, content_type, body = BACK_PAGE
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)


class RealShellOfflinePageTest(unittest.TestCase):
    """velto-teste while its server drops every connection: one desktop per test."""

    def setUp(self):
        self.desktop = harness.Desktop(sni_host=False, name=f"{type(self).__name__}.{self._testMethodName}")
        self.desktop.__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.door = FrontDoor()
        self.server = harness.HttpServer(harness.REMOTE_ADDRESS, routes={"/": self.door})
        self.server.__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def start_offline(self, env=None):
        """Starts the program and waits until its window shows the rendered offline page;
        returns the window, the path of that screenshot and the button's box in it."""
        program = self.desktop.start([harness.program_path("VELTO_TEST_PROGRAM")], env=env, name="velto-teste")
        self.addCleanup(program.stop)
        # The failed first load is followed, 3 s later, by two 5 s probes; then the line
        # of the offline page, and the guard's line for its navigation.
        def offline_and_next():
            messages = log_messages(self.desktop)
            if OFFLINE_LOGGED in messages[:-1]:
                return messages[messages.index(OFFLINE_LOGGED) + 1]
            return None

        following = harness.wait_for(offline_and_next, timeout=60,
                                     message=f"no {OFFLINE_LOGGED!r} and a line after it in the log")
        self.assertEqual(following, OFFLINE_NAVIGATION)
        window = harness.wait_for(lambda: next(iter(main_windows(self.desktop)), None),
                                  message="no program window")
        size = (window.width, window.height)

        def rendered():
            shot = self.desktop.screenshot("offline-page", window=window.id)
            box = find_colour_box(shot, ACCENT, size)
            return (shot, box) if box else None

        shot, button = harness.wait_for(rendered, message="the offline page's button never showed")
        return window, shot, button

    def assert_scheme(self, shot, window, colours, button):
        # The card, 430 px wide, is centred in the window; its left padding is plain card.
        cases = [
            ("background", (20, 20), colours["background"]),
            ("background", (window.width - 20, window.height - 20), colours["background"]),
            ("card", (window.width // 2 - 205, window.height // 2), colours["card"]),
            ("button", ((button[0] + button[2]) // 2, button[1] + 2), ACCENT),
        ]
        for name, (x, y), expected in cases:
            with self.subTest(part=name, x=x, y=y):
                got = pixel(shot, x, y)
                self.assertTrue(close_to(got, expected), f"{name} at ({x}, {y}) is {got}, not {expected}")

    def test_light_page_and_tentar_agora_brings_the_page_back(self):
        window, shot, button = self.start_offline()
        self.assert_scheme(shot, window, LIGHT, button)
        self.assertIsNone(next((m for m in log_messages(self.desktop) if m.startswith("carregando de novo")), None))
        self.door.open = True
        before = len(self.server.requests)
        self.desktop.click(window.x + (button[0] + button[2]) // 2, window.y + (button[1] + button[3]) // 2)
        harness.wait_for(lambda: ("GET", "/") in [(m, p) for m, p, _h in self.server.requests[before:]],
                         message="the click on Tentar agora loaded nothing")
        harness.wait_for(lambda: "voltou pelo Tentar agora" in log_messages(self.desktop),
                         message=f"the check did not end by the click: {log_messages(self.desktop)!r}")
        messages = log_messages(self.desktop)
        after_offline = messages[messages.index(OFFLINE_NAVIGATION) + 1:]
        self.assertEqual(after_offline[0], "navegando: " + REMOTE + "/")
        # The check itself did not reload: the click did.
        self.assertFalse([m for m in after_offline if m.startswith("carregando de novo")])
        self.desktop.screenshot("back", window=window.id)

    def test_a_failed_reload_keeps_the_offline_page_on_screen(self):
        window, shot, button = self.start_offline()
        harness.wait_for(lambda: any(m.startswith("carregando de novo") for m in log_messages(self.desktop)),
                         timeout=30, message="the check did not reload")
        # The reload fails at once; the check then waits 1 s and 3 s more for a signal, and
        # probes twice before it shows the offline page again: the window shows it all along,
        # never the engine's own page about the failure.
        centre = ((button[0] + button[2]) // 2, (button[1] + button[3]) // 2)
        shots = 0
        while "sem conexão: tenta de novo em 20 s" not in log_messages(self.desktop):
            later = self.desktop.screenshot(f"failed-reload-{shots:02}", window=window.id)
            with self.subTest(screenshot=shots):
                self.assertTrue(close_to(pixel(later, 20, 20), LIGHT["background"]))
                self.assertTrue(close_to(pixel(later, *centre), ACCENT))
            shots += 1
            self.assertLess(shots, 200, "the offline page did not come again")
            time.sleep(0.2)
        self.assertGreater(shots, 10)

    def test_dark_page_counts_down(self):
        window, shot, button = self.start_offline(env={"GTK_THEME": "Adwaita:dark"})
        self.assert_scheme(shot, window, DARK, button)
        # Two seconds apart, the card shows a change in the bold number's line above the
        # button, and nowhere else.
        time.sleep(1)  # the first paint settles
        card = (window.width // 2 - 215, 0, 430, window.height)
        before = self.desktop.screenshot("offline-page-counting", window=window.id)
        time.sleep(2)
        later = self.desktop.screenshot("offline-page-2s-later", window=window.id)
        changed = visible_changes(before, later, card)
        self.assertTrue(changed, "the countdown did not change on screen")
        xs, ys = [x for x, _y in changed], [y for _x, y in changed]
        self.assertGreaterEqual(min(ys), button[1] - 60)
        self.assertLess(max(ys), button[1])
        self.assertLessEqual(max(xs) - min(xs), 60)


class ProbeOfflinePageTest(unittest.TestCase):
    """The offline page in the webview probe, read through scripts."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop(sni_host=False, notifications=False, name=cls.__name__)
        cls.desktop.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def show_offline_page(self, seconds, env=None):
        probe = Probe(self.desktop, "--show", env=env).wait_ready()
        self.addCleanup(probe.stop)
        url = offline_page_url(seconds, REMOTE + "/")
        start = len(probe.lines())
        self.assertEqual(probe.ask("navigate " + url), "ok")
        probe.wait_for_finished_load(url, start=start)
        return probe

    def test_countdown(self):
        cases = [
            # (seconds, lowest and highest drop over two seconds)
            (10, 1, 3),
            (0, 0, 0),
        ]
        for seconds, least, most in cases:
            with self.subTest(seconds=seconds):
                probe = self.show_offline_page(seconds)
                first = int(probe.evaluate("document.getElementById('s').textContent"))
                self.assertIn(first, (seconds, seconds - 1) if seconds else (0,))
                time.sleep(2)
                second = int(probe.evaluate("document.getElementById('s').textContent"))
                self.assertTrue(least <= first - second <= most, f"{first} then {second}")
                probe.stop()

    def test_colour_scheme_follows_the_gtk_theme(self):
        cases = [
            # (GTK_THEME, dark preferred, body background, card background)
            ("Adwaita", False, "rgb(242, 242, 247)", "rgb(255, 255, 255)"),
            ("Adwaita:dark", True, "rgb(0, 0, 0)", "rgb(28, 28, 30)"),
        ]
        for theme, dark, background, card in cases:
            with self.subTest(theme=theme):
                probe = self.show_offline_page(10, env={"GTK_THEME": theme})
                self.assertEqual(probe.evaluate("matchMedia('(prefers-color-scheme: dark)').matches"), dark)
                self.assertEqual(probe.evaluate("getComputedStyle(document.body).backgroundColor"), background)
                self.assertEqual(probe.evaluate("getComputedStyle(document.querySelector('main')).backgroundColor"),
                                 card)
                probe.stop()

    def test_tentar_agora_loads_the_destination(self):
        with harness.HttpServer(harness.REMOTE_ADDRESS, routes={"/": BACK_PAGE}) as server:
            probe = self.show_offline_page(10)
            self.assertEqual(probe.evaluate("document.querySelector('a').textContent"), "Tentar agora")
            before = len(server.requests)
            start = len(probe.lines())
            probe.evaluate("document.querySelector('a').click()")
            probe.wait_for_line("navigation " + re.escape(REMOTE + "/"), start=start)
            probe.wait_for_finished_load(REMOTE + "/", start=start)
            self.assertIn(("GET", "/"), [(m, p) for m, p, _h in server.requests[before:]])
            self.assertEqual(probe.evaluate("document.title"), "De volta")


if __name__ == "__main__":
    unittest.main()
