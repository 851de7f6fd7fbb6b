"""The page side of the real program, end to end: velto-teste shows pages/shell/index.html
as its remote application (http://127.0.0.1:47231/), and that page's own scripts, run by
the real web view, report what they saw to "/report" of the server.

The page takes its bridge calls from "/cases.json" (the sets below), so each expected
reply sits next to its call here. A foreign frame (127.0.0.2) and a page of another
internal host in the main frame (localhost) run the set "other". Between its window.open
calls and link clicks the page asks "/opened" how many addresses the default handler has
been started with, so each one is handed over before the next starts.

Foreign web addresses that the web view would load are IP addresses on the loopback (a
host name would have the engine ask the name server for it); their servers answer only
once the default handler has the address, or never, so no load of theirs ends before the
navigation is refused. window.open and target=_blank links load nothing, so a name stands
there.
"""

import contextlib
import json
import re
import threading
import unittest
from pathlib import Path

import harness

PAGES = Path(__file__).resolve().parent / "pages" / "shell"
REMOTE = "http://127.0.0.1:47231"
FOREIGN = "http://127.0.0.2:47231"
SILENT_ADDRESS = ("127.0.0.3", 47231)
HTTPS_AWAY = "https://127.0.0.3:47231/away"
LOCALHOST_PAGE = "http://localhost:47231/other-origin.html?stage=localhost-main&then=data"


def refused(command):
    return {"ok": False, "value": f"Command {command} not allowed by ACL"}


def ok(value=None):
    return {"ok": True, "value": value}


def failed(text):
    return {"ok": False, "value": text}


NOTIFICATION = {"title": "Título ✓", "body": "Corpo da notificação", "tipo": "lembrete"}
NOTIFICATION_AS_LIST = ["Título em lista", "Corpo em lista", None, "lembrete"]

# (case, command, arguments, expected settlement) for the remote page itself.
OWN_CASES = [
    ("velto-vivo", "velto_vivo", {"endereco": REMOTE + "/caminho?vivo=1"}, ok()),
    ("velto-vivo-other-origin", "velto_vivo", {"endereco": FOREIGN + "/caminho?vivo=2"}, ok()),
    ("notification", "mostrar_notificacao", {"input": NOTIFICATION}, ok()),
    ("notification-as-list", "mostrar_notificacao", {"input": NOTIFICATION_AS_LIST}, ok()),
    ("version", "plugin:app|version", {}, ok("0.2.6")),
    ("identifier", "plugin:app|identifier", {}, ok("com.tarvo.app")),
    ("notification-without-tipo", "mostrar_notificacao", {"input": {"title": "Sem tipo", "body": "b"}},
     failed("invalid args `input` for command `mostrar_notificacao`: missing field `tipo`")),
    ("notification-without-input", "mostrar_notificacao", {},
     failed("invalid args `input` for command `mostrar_notificacao`: "
            "command mostrar_notificacao missing required key input")),
    ("velto-vivo-number", "velto_vivo", {"endereco": 5},
     failed("invalid args `endereco` for command `velto_vivo`: invalid type: integer `5`, expected a string")),
    ("unknown", "x", {}, failed("Command x not found")),
    ("own-command-case-changed", "Velto_vivo", {"endereco": REMOTE + "/"}, failed("Command Velto_vivo not found")),
    ("plugin-key-case-changed", "plugin:App|version", {}, refused("plugin:App|version")),
    ("updater", "plugin:updater|check", {}, refused("plugin:updater|check")),
    ("open-path", "plugin:opener|open_path", {"path": "/tmp"}, refused("plugin:opener|open_path")),
]

# The same for pages that are not of the application's own origin.
OTHER_CASES = [
    ("velto-vivo", "velto_vivo", {"endereco": REMOTE + "/"}, refused("velto_vivo")),
    ("notification", "mostrar_notificacao", {"input": {"title": "De outra origem", "body": "b", "tipo": "t"}},
     refused("mostrar_notificacao")),
    ("version", "plugin:app|version", {}, refused("plugin:app|version")),
    ("identifier", "plugin:app|identifier", {}, refused("plugin:app|identifier")),
]

CASE_SETS = {"own": OWN_CASES, "other": OTHER_CASES}
SHELL_GLOBALS = {"microfone": True, "abreFora": True, "vigia": True, "sinal": "function", "bridge": "function"}


def json_answer(handler, value):
    body = json.dumps(value).encode()
    # A refused navigation stops the page's requests in flight, closing their connections.
    with contextlib.suppress(OSError):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Cache-Control", "no-store")
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)


def serve_cases(handler):
    query = handler.path.partition("?")[2]
    name = dict(part.partition("=")[::2] for part in query.split("&")).get("set", "")
    json_answer(handler, [{"name": n, "command": c, "args": a} for n, c, a, _ in CASE_SETS.get(name, [])])


class Reports(harness.PageReports):
    """The "/report" route of both servers: keeps what the pages post, by stage, and the
    requests of the remote server until each stage came."""

    def __init__(self):
        super().__init__()
        self.requests_before = {}  # stage -> (method, path) of the remote server until then
        self.remote = None

    def record(self, stage, results):
        if stage not in self.stages:
            self.requests_before[stage] = [(m, p) for m, p, _h in self.remote.requests]
        super().record(stage, results)


def log_messages(desktop):
    """The watchdog log's messages, without their time stamps."""
    return re.findall(r"^\[vigia [0-9.]+\] (.*)$", desktop.read_log(), re.MULTILINE)


class PageSideTest(harness.ClassSetUpTestCase):
    """One start of velto-teste on the test page for the whole class; every test waits for
    the stage it looks at, so their order does not matter."""

    @classmethod
    def _set_up(cls):
        cls.desktop = cls.stack.enter_context(harness.Desktop(name=cls.__name__))
        cls.reports = Reports()
        cls.release_image = threading.Event()
        cls.stack.callback(cls.release_image.set)
        routes = {"/report": cls.reports, "/cases.json": serve_cases,
                  "/opened": lambda handler: json_answer(handler, cls.desktop.opened_addresses()),
                  "/held.png": cls._held_image, "/answer-after-away": cls._answer_after_away}
        cls.remote = cls.stack.enter_context(harness.HttpServer(harness.REMOTE_ADDRESS, folder=PAGES, routes=routes))
        cls.reports.remote = cls.remote
        cls.foreign = cls.stack.enter_context(
            harness.HttpServer(harness.FOREIGN_ADDRESS, folder=PAGES, routes={
                "/report": cls.reports, "/cases.json": serve_cases, "/away.html": cls._answer_after_away}))
        cls.stack.enter_context(harness.SilentListener(SILENT_ADDRESS))
        cls.program = cls.desktop.start([harness.program_path("VELTO_TEST_PROGRAM")], name="velto-teste")
        cls.stack.callback(cls.program.stop)
        # The image keeps the page from finishing its load, and so keeps the liveness
        # check (which probes only after a finished load) away: a signal logged now was
        # sent by the page itself when its document became ready.
        first_signal = "sinal da página: " + REMOTE + "/"
        try:
            harness.wait_for(lambda: first_signal in log_messages(cls.desktop))
            cls.signal_before_load_finished = ("GET", "/held.png") in [(m, p) for m, p, _h in cls.remote.requests]
        except harness.WaitTimeout:
            cls.signal_before_load_finished = False
        finally:
            cls.release_image.set()

    @classmethod
    def _held_image(cls, handler):
        cls.release_image.wait(3 * harness.DEFAULT_TIMEOUT)
        with contextlib.suppress(OSError):
            handler.send_response(204)
            handler.end_headers()

    @classmethod
    def _answer_after_away(cls, handler):
        with contextlib.suppress(harness.WaitTimeout):
            harness.wait_for(lambda: FOREIGN + "/away.html" in cls.desktop.opened_addresses(), timeout=10)
        body = b"kept"
        # A stopped load may have closed the connection already.
        with contextlib.suppress(OSError):
            handler.send_response(200)
            handler.send_header("Content-Type", "text/plain")
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body)


    def assert_cases(self, results, cases):
        for name, command, _arguments, expected in cases:
            with self.subTest(case=name, command=command):
                self.assertEqual(results.get(name), expected)

    def test_page_learns_it_runs_in_the_shell_and_signals_when_ready(self):
        results = self.reports.wait("globals")
        self.assertEqual(results["globals"], SHELL_GLOBALS)
        # The page's own script ran while the document was still loading: the shell's
        # start-up script had run before it.
        self.assertEqual(results["readyState"], "loading")
        self.assertTrue(self.signal_before_load_finished,
                        f"the page's signal was not logged while it was still loading: {log_messages(self.desktop)!r}")
        messages = log_messages(self.desktop)
        self.assertEqual(messages[0], "navegando: " + REMOTE + "/")

    def test_own_commands_and_plugin_commands(self):
        results = self.reports.wait("commands")
        self.assert_cases(results, OWN_CASES)
        notifications = harness.wait_for(
            lambda: (lambda got: got if len(got) >= 2 else None)(self.desktop.notifications()),
            message="the notification server recorded fewer than two notifications")
        shown = [(n["summary"], n["body"]) for n in notifications]
        self.assertEqual(sorted(shown), sorted([(NOTIFICATION["title"], NOTIFICATION["body"]),
                                                (NOTIFICATION_AS_LIST[0], NOTIFICATION_AS_LIST[1])]))
        messages = log_messages(self.desktop)
        # "velto_vivo" records an address of the remote origin, and that one only.
        self.assertIn("sinal da página: " + REMOTE + "/caminho?vivo=1", messages)
        self.assertFalse([m for m in messages if FOREIGN + "/caminho" in m])

    def test_pages_of_other_origins_are_refused(self):
        cases = [
            # (stage, what the shell's start-up script left there)
            ("foreign-frame", {"microfone": "undefined", "abreFora": "undefined", "vigia": "undefined",
                               "sinal": "undefined", "bridge": "function"}),
            ("localhost-main", SHELL_GLOBALS),
        ]
        for stage, globals_there in cases:
            with self.subTest(stage=stage):
                results = self.reports.wait(stage)
                self.assert_cases(results, OTHER_CASES)
                # The start-up script is for main frames only; the bridge is in every frame.
                self.assertEqual(results["globals"], ok(globals_there))
        messages = log_messages(self.desktop)
        # The guard lets the internal host through, but its page's signal is not the app's.
        self.assertIn("navegando: " + LOCALHOST_PAGE, messages)
        self.assertFalse([m for m in messages if m.startswith("sinal da página: http://localhost")])
        self.assertNotIn("De outra origem", json.dumps(self.desktop.notifications(), ensure_ascii=False))

    def test_addresses_outside_go_to_the_default_handler_and_the_page_stays(self):
        results = self.reports.wait("outside")
        self.assertEqual(results["href"], REMOTE + "/")
        self.assertEqual(results["title"], "Velto página de teste")
        # A script's click is no gesture of the user: the mail link launches nothing (a real
        # click does, see test_navigation_guard).
        self.assertEqual(results["links"], {"foreign-link": True, "https-link": True, "mailto-link": False,
                                            "blank-link": True})
        self.assertEqual(results["windowOpen"], {
            # The shell's replacement hands web addresses over and returns null...
            "foreign": {"returned": None, "conversions": 1, "handled": True},
            "relative": {"returned": None, "conversions": 1, "handled": True},
            # ... and passes the blank page to the engine's own window.open, which
            # converts the address once more (and opens nothing: no window is made).
            "blank": {"returned": None, "conversions": 2},
        })
        self.assertEqual(sorted(self.desktop.opened_addresses()), sorted([
            "https://outro.example/x",
            REMOTE + "/relativo?de=window-open",
            FOREIGN + "/away.html",
            HTTPS_AWAY,
            FOREIGN + "/blank.html",
        ]))
        messages = log_messages(self.desktop)
        # Followed links meet the navigation guard...
        for address in (FOREIGN + "/away.html", HTTPS_AWAY):
            with self.subTest(navigation=address):
                self.assertIn("navegando: " + address, messages)
        self.assertNotIn("navegando: mailto:alguem@example.com?subject=Ol%C3%A1", messages)
        # ... a link for a new window and window.open never become navigations.
        for address in (FOREIGN + "/blank.html", "https://outro.example/x", REMOTE + "/relativo?de=window-open"):
            with self.subTest(handed_over=address):
                self.assertNotIn("navegando: " + address, messages)
        # The remote page was loaded once: nothing reloaded or replaced it in between.
        self.assertEqual(self.reports.requests_before["outside"].count(("GET", "/")), 1)
        self.assertNotIn("/blank.html", [p for _m, p, _h in self.foreign.requests])

    # The GTK backend learns that a navigation is the main frame's only when its main
    # resource starts loading, and then stops the load as a whole: the page's own
    # requests in flight go with it.
    @unittest.expectedFailure
    def test_refused_link_keeps_the_page_requests_in_flight(self):
        self.assertEqual(self.reports.wait("outside").get("requestInFlight"), "kept")

    def test_data_address_is_logged_without_its_text(self):
        self.reports.wait("localhost-main")
        marker = "navegando: data:(página de sem conexão)"
        messages = harness.wait_for(lambda: (lambda got: got if marker in got else None)(log_messages(self.desktop)),
                                    message="no navigation to a data address in the log")
        # Asked for by the page, not the liveness check's offline page.
        before = messages[:messages.index(marker)]
        self.assertFalse([m for m in before if m.startswith("sem conexão")])
        self.assertFalse([m for m in messages if "dados" in m or "%3C" in m])


if __name__ == "__main__":
    unittest.main()
