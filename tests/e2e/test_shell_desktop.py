"""The real program of the test build, velto-teste, on the desktop: its window and tray,
the close request, the tray's clicks and menu, a second start, the page's notifications
and the autostart entry.

Each test has a desktop of its own with the remote origin (127.0.0.1:47231) serving
pages/desktop/. What the watchdog does is read from its log (VELTO_VIGIA_LOG): a liveness
check makes the page signal ("sinal da página: ...") and ends with "página viva". A show
of the window asks for a check half a second later; the page's finished load asks for
one three seconds later; the start asks for one thirty seconds later.
"""

import json
import re
import signal
import threading
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

import harness
from harness import Desktop, HttpServer, wait_for
from test_webview import ResultSink, main_windows, request_close

PROGRAM = harness.program_path("VELTO_TEST_PROGRAM")
PAGES = Path(__file__).resolve().parent / "pages" / "desktop"
REMOTE = "http://127.0.0.1:47231"
TITLE = "Velto"
BACKGROUND = "--velto-background"
MENU = ["Abrir Velto", "Recarregar o Velto", "Sair do Velto"]

# A show asks for a check after half a second: the page's signal comes no sooner (the log
# stamps tenths of a second) and, on this local page, well before this bound.
CHECK_DELAY_MIN = 0.4
CHECK_DELAY_MAX = 5.0
# How long a test watches for a check that must not come: longer than the delay after a
# show plus the page's answer.
NO_CHECK_GRACE = 2.0
# The check that the start asks for comes thirty seconds after the start.
START_CHECK_DELAY = 30.0
SIGNAL = r"sinal da página: http://127\.0\.0\.1:47231/.*"
ALIVE = "página viva"

LOG_LINE = re.compile(r"\[vigia (\d+\.\d)\] (.*)")


@dataclass
class LogEntry:
    time: float
    text: str


def icon_as_argb32():
    rgba = (harness.SOURCE_DIR / "icons" / "32x32.rgba").read_bytes()
    return b"".join(bytes((rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2])) for i in range(0, len(rgba), 4))


class Shell:
    """One running velto-teste."""

    def __init__(self, test, *arguments, env=None, name=None):
        self.test = test
        self.desktop = test.desktop
        self.started_at = time.time()
        self.program = self.desktop.start([PROGRAM, *arguments], env=env, name=name)
        test.addCleanup(self.program.stop)

    @property
    def pid(self):
        return self.program.pid

    def running(self):
        return self.program.popen.poll() is None

    def window(self, mapped):
        """The one main window, once it is mapped (or unmapped)."""
        def found():
            if not self.running():
                raise AssertionError(f"velto-teste ended with {self.program.popen.returncode}: "
                                     f"{self.program.stderr()}")
            windows = main_windows(self.desktop)
            return windows[0] if len(windows) == 1 and windows[0].mapped == mapped else None
        return wait_for(found, message=f"no single window titled {TITLE} with mapped {mapped}: "
                                       f"{main_windows(self.desktop)}")

    def tray(self):
        """The program's tray item, once it is registered."""
        name = f"org.kde.StatusNotifierItem-{self.pid}-"
        return self.desktop.tray_host().wait_for_item(predicate=lambda item: item.bus_name.startswith(name))

    def menu_entry(self, caption):
        entries = self.tray().menu_entries()
        return next(entry_id for entry_id, props in entries if props.get("label") == caption)


class ShellTestCase(unittest.TestCase):
    """A desktop of its own per test, and the remote origin serving pages/desktop/."""

    routes = {}

    def setUp(self):
        self.desktop = Desktop(name=f"{type(self).__name__}.{self._testMethodName}")
        self.desktop.__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.server = HttpServer(harness.REMOTE_ADDRESS, folder=PAGES, routes=self.routes)
        self.server.__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def start_shell(self, *arguments, **kwargs):
        return Shell(self, *arguments, **kwargs)

    # -- the watchdog's log --

    def log(self, log_path=None):
        path = Path(log_path) if log_path else self.desktop.log_path
        text = path.read_text(encoding="utf-8") if path.exists() else ""
        entries = []
        for line in text.splitlines():
            match = LOG_LINE.fullmatch(line)
            if match:
                entries.append(LogEntry(float(match.group(1)), match.group(2)))
        return entries

    def wait_for_log(self, pattern, start=0, timeout=harness.DEFAULT_TIMEOUT):
        """The first log entry from index `start` on whose text matches `pattern` entirely."""
        regex = re.compile(pattern)
        return wait_for(lambda: next((e for e in self.log()[start:] if regex.fullmatch(e.text)), None), timeout,
                        message=f"the log shows no {pattern!r} after entry {start}: {self.log()!r}")

    def wait_until_settled(self, shell):
        """Waits for the check that the first load of the page asked for: until the start's own
        check, 30 s later, the only checks are those that a test asks for."""
        self.wait_for_log(ALIVE)
        self.assertIsNone(shell.program.popen.poll())

    def assert_check_follows(self, start, since):
        """A check begins about half a second after `since` (log entries from `start`) and
        finds the page alive."""
        signal = self.wait_for_log(SIGNAL, start=start)
        delay = signal.time - since
        self.assertGreaterEqual(delay, CHECK_DELAY_MIN, f"the check came {delay:.2f} s after the show")
        self.assertLess(delay, CHECK_DELAY_MAX, f"the check came {delay:.2f} s after the show")
        self.wait_for_log(ALIVE, start=start)

    def assert_no_check(self, start):
        time.sleep(NO_CHECK_GRACE)
        new = [e.text for e in self.log()[start:]]
        self.assertFalse([t for t in new if re.fullmatch(SIGNAL, t)], f"a check ran: {new!r}")

    def page_requests(self, start=0):
        return [path for method, path, _headers in self.server.requests[start:] if method == "GET" and path == "/"]


class StartTest(ShellTestCase):

    def test_start_without_the_flag_shows_the_main_window(self):
        shell = self.start_shell()
        window = shell.window(mapped=True)
        self.assertEqual(window.title, TITLE)
        self.assertEqual((window.width, window.height), (1280, 800))
        wait_for(self.page_requests, message="the window did not load the remote page")
        self.wait_until_settled(shell)
        shell.window(mapped=True)  # and it stays up once the page is there

    def test_background_start_keeps_the_window_hidden_with_the_tray_and_the_checks(self):
        shell = self.start_shell(BACKGROUND)
        item = shell.tray()
        props = item.properties()
        self.assertEqual(props["Title"], TITLE)
        self.assertEqual(props["ToolTip"][2], TITLE)
        (width, height, pixels), = props["IconPixmap"]
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(bytes(pixels), icon_as_argb32())
        entries = item.menu_entries()
        self.assertEqual([p["label"] for _, p in entries], MENU)
        for _, p in entries:
            self.assertNotEqual(p.get("enabled", True), False)
            self.assertNotEqual(p.get("visible", True), False)

        # The page loads in the hidden window, and the check after the load finds it alive.
        wait_for(self.page_requests, message="the hidden window did not load the remote page")
        self.wait_until_settled(shell)
        shell.window(mapped=False)

        # The start asks for a check 30 s after it; the one after the load is long over by then.
        first_alive = len(self.log())
        alive = self.wait_for_log(ALIVE, start=first_alive, timeout=START_CHECK_DELAY + 15)
        after_start = alive.time - shell.started_at
        self.assertGreaterEqual(after_start, START_CHECK_DELAY - 0.5)
        self.assertLess(after_start, START_CHECK_DELAY + 10)
        shell.window(mapped=False)
        self.assertTrue(shell.running())

    def test_every_start_writes_the_autostart_entry(self):
        entry = self.desktop.config_home / "autostart" / "com.tarvo.app.desktop"
        for n in (1, 2):
            with self.subTest(start=n):
                shell = self.start_shell(BACKGROUND, name=f"start{n}")
                item = shell.tray()
                wait_for(entry.exists, message=f"no autostart entry {entry}")
                lines = entry.read_text(encoding="utf-8").splitlines()
                self.assertEqual(lines[0], "[Desktop Entry]")
                fields = dict(line.split("=", 1) for line in lines if "=" in line and not line.startswith("#"))
                self.assertEqual(fields.get("Type"), "Application")
                self.assertEqual(fields.get("Exec"), f"{PROGRAM} {BACKGROUND}")
                item.click_menu_entry(shell.menu_entry("Sair do Velto"))
                self.assertEqual(shell.program.wait(), 0)
                # A registration removed in between comes back with the next start.
                entry.unlink()


class WindowAndTrayTest(ShellTestCase):

    def test_close_request_hides_the_window_and_the_program_lives_on(self):
        shell = self.start_shell()
        window = shell.window(mapped=True)
        self.wait_until_settled(shell)
        start = len(self.log())
        request_close(self.desktop.display, window.id)
        hidden = shell.window(mapped=False)
        self.assertEqual(hidden.id, window.id)
        self.assert_no_check(start)
        self.assertTrue(shell.running())
        # The tray brings it back.
        start, since = len(self.log()), time.time()
        shell.tray().activate()
        self.assertEqual(shell.window(mapped=True).id, window.id)
        self.assert_check_follows(start, since)

    def test_left_click_toggles_the_window(self):
        shell = self.start_shell(BACKGROUND)
        item = shell.tray()
        self.wait_until_settled(shell)
        shell.window(mapped=False)

        start, since = len(self.log()), time.time()
        item.activate(5, 5)
        shell.window(mapped=True)
        self.assert_check_follows(start, since)

        start = len(self.log())
        item.activate(5, 5)
        shell.window(mapped=False)
        self.assert_no_check(start)

    def test_other_clicks_leave_the_window_as_it_is(self):
        shell = self.start_shell()
        item = shell.tray()
        self.wait_until_settled(shell)
        for name, click in [("right", item.context_menu), ("middle", item.secondary_activate)]:
            with self.subTest(name):
                start = len(self.log())
                click(5, 5)
                self.assert_no_check(start)
                shell.window(mapped=True)

    def test_show_entry_brings_the_window_up_and_asks_for_a_check(self):
        shell = self.start_shell(BACKGROUND)
        self.wait_until_settled(shell)
        for state in ["hidden", "shown"]:
            with self.subTest(state):
                start, since = len(self.log()), time.time()
                shell.tray().click_menu_entry(shell.menu_entry("Abrir Velto"))
                shell.window(mapped=True)
                self.assert_check_follows(start, since)

    def test_reload_entry_shows_the_window_and_loads_the_page_again(self):
        shell = self.start_shell(BACKGROUND)
        self.wait_until_settled(shell)
        shell.window(mapped=False)
        start, requests = len(self.log()), len(self.server.requests)
        shell.tray().click_menu_entry(shell.menu_entry("Recarregar o Velto"))
        shell.window(mapped=True)
        self.wait_for_log(re.escape(f"carregando de novo: {REMOTE}/"), start=start)
        self.wait_for_log(re.escape(f"navegando: {REMOTE}/"), start=start)
        wait_for(lambda: self.page_requests(requests), message="the server saw no new request for the page")
        # The reloaded page signals again when it is ready.
        self.wait_for_log(SIGNAL, start=start)

    def test_quit_entry_ends_the_program_with_status_0(self):
        for arguments in [[BACKGROUND], []]:
            with self.subTest(arguments=arguments):
                shell = self.start_shell(*arguments)
                item = shell.tray()
                shell.window(mapped=not arguments)
                item.click_menu_entry(shell.menu_entry("Sair do Velto"))
                self.assertEqual(shell.program.wait(), 0)
                wait_for(lambda: not main_windows(self.desktop), message="the window outlived the program")
                wait_for(lambda: not self.desktop.tray_host().registered_items(),
                         message="the tray item outlived the program")


class SecondStartTest(ShellTestCase):

    def test_second_start_brings_the_running_window_up(self):
        first = self.start_shell(BACKGROUND)
        item = first.tray()
        self.wait_until_settled(first)
        for arguments in [[], [BACKGROUND]]:
            with self.subTest(arguments=arguments):
                first.window(mapped=False)
                # The later start's own start-up counts into the delay here.
                start, since = len(self.log()), time.time()
                second = self.start_shell(*arguments, name=f"second{len(arguments)}")
                self.assertEqual(second.program.wait(), 0)
                # The hand-over says nothing.
                self.assertEqual(second.program.stderr(), "")
                self.assertEqual(second.program.lines(), [])
                first.window(mapped=True)
                self.assert_check_follows(start, since)
                self.assertTrue(first.running())
                # The later start made neither a window nor a tray item of its own.
                self.assertEqual(len(main_windows(self.desktop)), 1)
                self.assertEqual(len(self.desktop.tray_host().registered_items()), 1)
                item.activate()
                first.window(mapped=False)

    def test_without_a_session_bus_every_start_runs_on_its_own(self):
        nowhere = {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.desktop.root}/no-bus"}
        shells = [self.start_shell(env=dict(nowhere, VELTO_VIGIA_LOG=str(self.desktop.artifacts / f"vigia-{n}.log")),
                                   name=f"alone{n}") for n in (1, 2)]
        wait_for(lambda: len([w for w in main_windows(self.desktop) if w.mapped]) == 2,
                 message=f"the two starts do not show a window each: {main_windows(self.desktop)}")
        for n, shell in enumerate(shells, 1):
            log = self.desktop.artifacts / f"vigia-{n}.log"
            wait_for(lambda: any(e.text == ALIVE for e in self.log(log)),
                     message=f"start {n} checked no page: {self.log(log)!r}")
            self.assertTrue(shell.running(), f"start {n} ended: {shell.program.stderr()}")


def alert_page():
    return (200, "text/html; charset=utf-8", (PAGES / "alertas.html").read_bytes())


class PageNotificationTest(ShellTestCase):

    def setUp(self):
        self.results = ResultSink()
        self.routes = {"/": alert_page(), "/result": self.results}
        super().setUp()

    def test_alert_events_and_the_notification_command_reach_the_server(self):
        self.start_shell(BACKGROUND)
        outcomes = wait_for(lambda: self.results.bodies, message="the page posted no results")[0]
        self.assertEqual(outcomes, [{"name": "alerta", "ok": None}, {"name": "alerta sem titulo", "ok": None},
                                    {"name": "mostrar_notificacao", "ok": None}])
        expected = [("Prazo do Tarvo", "Entrega às 15h — confira"), ("Velto", "Só o corpo"),
                    ("Nova mensagem", "Olá, equipe…")]
        wait_for(lambda: len(self.desktop.notifications()) >= len(expected),
                 message=f"notifications: {self.desktop.notifications()!r}")
        # Each alert and each command is one notification of its own: a little longer, and
        # none more comes.
        time.sleep(1)
        seen = [(n["summary"], n["body"]) for n in self.desktop.notifications()]
        self.assertEqual(sorted(seen), sorted(expected))


class ExitSignalTest(ShellTestCase):

    def test_the_signals_to_end_leave_like_the_quit_entry(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                shell = self.start_shell(BACKGROUND, name=f"velto-{number.name}")
                shell.tray()
                shell.window(mapped=False)
                shell.program.popen.send_signal(number)
                self.assertEqual(shell.program.wait(), 0, shell.program.stderr())
                # The way out closed the tray item and the window as the quit entry does.
                wait_for(lambda: not self.desktop.tray_host().registered_items(),
                         message="the tray item outlived the program")
                self.assertEqual(main_windows(self.desktop), [])


NOTIFICATION_LIMIT = 64 * 1024


class Held:
    """A route that the page fetches and that answers only once the test releases it."""

    def __init__(self):
        self.asked = threading.Event()
        self.release = threading.Event()

    def __call__(self, handler):
        self.asked.set()
        self.release.wait(harness.DEFAULT_TIMEOUT * 3)
        handler.send_response(204)
        handler.end_headers()


class NotificationFailureTest(ShellTestCase):
    """The page of pages/desktop/notificacoes.html runs the cases the test gives it."""

    cases = []

    def setUp(self):
        self.results = ResultSink()
        self.held = Held()
        page = (200, "text/html; charset=utf-8", (PAGES / "notificacoes.html").read_bytes())
        self.routes = {"/": page, "/result": self.results, "/continuar": self.held,
                       "/casos.json": (200, "application/json", json.dumps(self.cases).encode())}
        super().setUp()

    def outcomes(self, timeout=harness.DEFAULT_TIMEOUT * 3):
        answers = wait_for(lambda: self.results.bodies, timeout, message="the page posted no results")[0]
        return {answer["name"]: answer for answer in answers}

    def shown(self):
        return [(n["summary"], n["body"]) for n in self.desktop.notifications()]


class OversizedNotificationTest(NotificationFailureTest):
    cases = [
        {"name": "at the limit", "command": "mostrar_notificacao", "title": "Limite",
         "body_bytes": NOTIFICATION_LIMIT},
        {"name": "body one byte over", "command": "mostrar_notificacao", "title": "Longo",
         "body_bytes": NOTIFICATION_LIMIT + 1},
        {"name": "title one byte over", "command": "mostrar_notificacao", "title_bytes": NOTIFICATION_LIMIT + 1,
         "body": "corpo"},
        {"name": "50 MB body", "command": "mostrar_notificacao", "title": "Enorme", "body_bytes": 50 * 2 ** 20},
        {"name": "after", "command": "mostrar_notificacao", "title": "Depois", "body": "ainda aqui"},
        {"name": "signal", "command": "velto_vivo"},
    ]

    def test_an_oversized_notification_is_refused_and_the_program_goes_on(self):
        shell = self.start_shell(BACKGROUND)
        outcomes = self.outcomes()
        self.assertEqual(outcomes["at the limit"], {"name": "at the limit", "ok": None})
        self.assertEqual(outcomes["body one byte over"]["error"],
                         f"the notification's body is too long: {NOTIFICATION_LIMIT + 1} bytes, "
                         f"at most {NOTIFICATION_LIMIT}")
        self.assertEqual(outcomes["title one byte over"]["error"],
                         f"the notification's title is too long: {NOTIFICATION_LIMIT + 1} bytes, "
                         f"at most {NOTIFICATION_LIMIT}")
        # Refused where the page's call is read or where the notification is handed over.
        self.assertIn("error", outcomes["50 MB body"])
        self.assertEqual(outcomes["after"], {"name": "after", "ok": None})
        self.assertEqual(outcomes["signal"], {"name": "signal", "ok": None})
        expected = [("Limite", "b" * NOTIFICATION_LIMIT), ("Depois", "ainda aqui")]
        wait_for(lambda: len(self.shown()) >= len(expected), message=f"shown: {len(self.shown())} notifications")
        time.sleep(1)
        self.assertEqual(self.shown(), expected)
        # The bus kept the program's connection: its tray item is still there.
        self.assertTrue(shell.running(), shell.program.stderr())
        self.assertEqual(len(self.desktop.tray_host().registered_items()), 1)


class LostBusTest(NotificationFailureTest):
    cases = [
        {"name": "before", "command": "mostrar_notificacao", "title": "Antes", "body": "com barramento"},
        {"wait": "/continuar"},
        {"name": "without a bus", "command": "mostrar_notificacao", "title": "Sem", "body": "barramento"},
        {"name": "signal", "command": "velto_vivo"},
    ]

    def test_the_bus_going_away_ends_nothing_and_notifications_fail_with_an_error(self):
        shell = self.start_shell(BACKGROUND)
        wait_for(lambda: self.shown() == [("Antes", "com barramento")], message=f"shown: {self.shown()}")
        self.assertTrue(self.held.asked.wait(harness.DEFAULT_TIMEOUT), "the page did not get to the wait")
        self.desktop.dbus.kill()
        self.desktop.dbus.wait()
        # The program sees its connection close; by default GIO would end the process then.
        time.sleep(2)
        self.assertTrue(shell.running(), f"the program ended with {shell.program.popen.returncode}: "
                                         f"{shell.program.stderr()}")
        self.held.release.set()
        outcomes = self.outcomes()
        self.assertEqual(outcomes["without a bus"]["error"],
                         "no desktop notifications: the session bus closed the connection")
        self.assertEqual(outcomes["signal"], {"name": "signal", "ok": None})
        time.sleep(1)
        self.assertTrue(shell.running(), shell.program.stderr())


if __name__ == "__main__":
    unittest.main()
