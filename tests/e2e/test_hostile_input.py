"""What a page sends cannot end the real program: velto-teste shows pages/hostile/casos.html
as its remote application, and that page's calls (through the bridge's invoke, or posted to
the bridge as any page may) are answered, each with its error when past a bound, while the
program goes on answering. A page under the local-page host gets no command; the opener
hands the default handler the address as the URL parser reads it, or refuses it.
"""

import json
import time
import unittest
from pathlib import Path

import harness
from harness import HttpServer, wait_for
from test_shell_desktop import BACKGROUND, ShellTestCase
from test_webview import ResultSink

PAGE = (Path(__file__).resolve().parent / "pages" / "hostile" / "casos.html").read_bytes()
REMOTE = "http://127.0.0.1:47231"
REQUEST_LIMIT = 1024 * 1024
DEPTH = 100_000
TOO_DEEP = "cannot be read: arrays and objects nested deeper than 128 levels"
SIGNAL = {"name": "signal", "command": "velto_vivo", "args": {"endereco": REMOTE + "/"}}
NOTIFICATION_PREFIX = '{"input":{"title":"Grande","tipo":"t","body":"'


def deep(name, command, prefix):
    return {"name": name, "command": command, "raw": {"prefix": prefix, "depth": DEPTH, "suffix": "}"}}


def signal_after(name):
    return dict(SIGNAL, name=f"signal after {name}")


def html(body):
    return 200, "text/html; charset=utf-8", body


class PageCasesTestCase(ShellTestCase):
    """The remote origin serves pages/hostile/casos.html with the test's `cases`."""

    cases = []

    def setUp(self):
        self.results = ResultSink()
        self.routes = self.remote_routes()
        super().setUp()

    def remote_routes(self):
        return {"/": html(PAGE), "/result": self.results,
                "/casos.json": (200, "application/json", json.dumps(self.cases).encode())}

    def outcomes(self, sink=None, timeout=harness.DEFAULT_TIMEOUT * 3):
        sink = sink or self.results
        return wait_for(lambda: sink.bodies, timeout, message="the page posted no results")[0]["outcomes"]

    def shown(self):
        return [(n["summary"], n["body"]) for n in self.desktop.notifications()]

    def assert_still_answering(self, shell):
        self.assertTrue(shell.running(), shell.program.stderr())
        self.assertEqual(len(self.desktop.tray_host().registered_items()), 1)


class DeepAndLargeCallsTest(PageCasesTestCase):
    over = REQUEST_LIMIT + 1 - len("mostrar_notificacao") - len(NOTIFICATION_PREFIX) - len('"}}')
    cases = [
        deep("deep event", "plugin:event|emit", '{"event":"tarvo:alerta","payload":'), signal_after("deep event"),
        deep("deep notification", "mostrar_notificacao", '{"input":'), signal_after("deep notification"),
        deep("deep signal", "velto_vivo", '{"endereco":'), signal_after("deep signal"),
        {"name": "one byte over", "command": "mostrar_notificacao",
         "raw": {"prefix": NOTIFICATION_PREFIX, "fill": over, "suffix": '"}}'}},
        signal_after("one byte over"),
        {"name": "50 MiB", "command": "mostrar_notificacao",
         "raw": {"prefix": NOTIFICATION_PREFIX, "fill": 50 * REQUEST_LIMIT, "suffix": '"}}'}},
        signal_after("50 MiB"),
        {"name": "notification", "command": "mostrar_notificacao",
         "args": {"input": {"title": "Depois", "body": "ainda aqui", "tipo": "t"}}},
        {"name": "alert", "command": "plugin:event|emit", "args": {"event": "tarvo:alerta",
                                                                   "payload": {"titulo": "Alerta", "corpo": "vivo"}}},
    ]

    def test_calls_past_a_bound_get_an_error_and_the_program_goes_on(self):
        shell = self.start_shell(BACKGROUND)
        outcomes = self.outcomes()
        for name, command in [("deep event", "plugin:event|emit"), ("deep notification", "mostrar_notificacao"),
                              ("deep signal", "velto_vivo")]:
            with self.subTest(name):
                self.assertEqual(outcomes[name], {"error": f"the arguments of {command} {TOO_DEEP}"})
        for name in ("one byte over", "50 MiB"):
            with self.subTest(name):
                self.assertEqual(outcomes[name],
                                 {"error": f"the call of mostrar_notificacao is larger than {REQUEST_LIMIT} bytes"})
        for name in ("deep event", "deep notification", "deep signal", "one byte over", "50 MiB"):
            with self.subTest(after=name):
                self.assertEqual(outcomes[f"signal after {name}"], {"ok": None})
        self.assertEqual(outcomes["notification"], {"ok": None})
        self.assertEqual(outcomes["alert"], {"ok": None})
        expected = [("Depois", "ainda aqui"), ("Alerta", "vivo")]
        wait_for(lambda: len(self.shown()) >= len(expected), message=f"shown: {self.shown()}")
        time.sleep(1)
        self.assertEqual(sorted(self.shown()), sorted(expected))
        self.assert_still_answering(shell)


LOCAL_PAGES = "http://shell.localhost"
LOCAL_CASES = [
    {"name": "signal", "command": "velto_vivo", "args": {"endereco": LOCAL_PAGES + "/"}},
    {"name": "notification", "command": "mostrar_notificacao",
     "args": {"input": {"title": "Da página local", "body": "b", "tipo": "t"}}},
    {"name": "version", "command": "plugin:app|version", "args": {}},
    {"name": "alert", "command": "plugin:event|emit",
     "args": {"event": "tarvo:alerta", "payload": {"titulo": "Alerta local", "corpo": "b"}}},
    {"name": "open", "command": "plugin:opener|open_url", "args": {"url": "https://x.example/"}},
]


class LocalPagesHostTest(PageCasesTestCase):
    """A page under the local-page host, from a server on port 80 of the loopback address
    (any local program could be it): the guard lets it into the window, the bridge answers it
    as a foreign page."""

    def remote_routes(self):
        return {"/": html(b'<!doctype html><meta charset="utf-8"><title>Velto</title>'
                          b'<script>location.href = "' + LOCAL_PAGES.encode() + b'/";</script>')}

    def setUp(self):
        super().setUp()
        self.local_results = ResultSink()
        local = HttpServer(("127.0.0.1", 80), routes={
            "/": html(PAGE), "/result": self.local_results,
            "/casos.json": (200, "application/json", json.dumps(LOCAL_CASES).encode())})
        local.__enter__()
        self.addCleanup(local.__exit__, None, None, None)

    def test_a_page_under_the_local_page_host_gets_no_command(self):
        shell = self.start_shell(BACKGROUND)
        body = wait_for(lambda: self.local_results.bodies, harness.DEFAULT_TIMEOUT * 3,
                        message="the page under the local-page host posted no results")[0]
        self.assertEqual(body["origin"], LOCAL_PAGES)
        for case in LOCAL_CASES:
            with self.subTest(case["name"]):
                self.assertEqual(body["outcomes"][case["name"]],
                                 {"error": f"Command {case['command']} not allowed by ACL"})
        self.wait_for_log(f"navegando: {LOCAL_PAGES}/")
        time.sleep(1)
        self.assertEqual(self.shown(), [])
        self.assertEqual(self.desktop.opened_addresses(), [])
        # The remote page signalled before it went; the local one's signal was refused.
        self.assertFalse([e.text for e in self.log() if e.text.startswith(f"sinal da página: {LOCAL_PAGES}")])
        self.assert_still_answering(shell)


OPENER_CASES = [
    # (address the page asks for, what the default handler gets; None: refused)
    ("https://x.example/\n--foo", "https://x.example/--foo"),
    ("https://a b.example/ --new-window", None),
    ("HTTPS://X.EXAMPLE/Caminho", "https://x.example/Caminho"),
    ("file:///etc/passwd", None),
    ("  https://y.example/a b", "https://y.example/a%20b"),
]


class OpenerTest(PageCasesTestCase):
    cases = [{"name": address, "command": "plugin:opener|open_url", "args": {"url": address}}
             for address, _handed in OPENER_CASES]

    def test_the_handler_gets_the_parsed_address_or_nothing(self):
        shell = self.start_shell(BACKGROUND)
        outcomes = self.outcomes()
        for address, handed in OPENER_CASES:
            with self.subTest(address=address):
                expected = {"ok": None} if handed else {"error": f"Not allowed to open url {address}"}
                self.assertEqual(outcomes[address], expected)
        handed = sorted(h for _a, h in OPENER_CASES if h)
        wait_for(lambda: len(self.desktop.opened_addresses()) >= len(handed),
                 message=f"opened: {self.desktop.opened_addresses()}")
        time.sleep(1)
        self.assertEqual(sorted(self.desktop.opened_addresses()), handed)
        self.assert_still_answering(shell)


if __name__ == "__main__":
    unittest.main()
