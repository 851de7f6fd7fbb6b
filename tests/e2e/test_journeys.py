"""Journeys of a person and of the remote application through the real program
(velto-teste) on a private desktop, against the demo's stand-in of the remote application
(demo/server.py). The watchdog is followed through its diagnostic log (VELTO_VIGIA_LOG).

The classes are independent and take real time (the watchdog's pauses are seconds long);
ctest runs each class as a test of its own.
"""

import os
import re
import subprocess
import sys
import time
import unittest
import urllib.request
from urllib.parse import urlsplit

import harness
from harness import Desktop, SOURCE_DIR, wait_for

ADDRESS = os.environ.get("VELTO_ENDERECO_TESTE", "http://127.0.0.1:47231/")
PORT = urlsplit(ADDRESS).port
ADMIN_PORT = PORT + 1
ORIGIN_PAGE = ADDRESS  # the address the shell opens, and the one its page signals from
DEMO_SERVER = SOURCE_DIR / "demo" / "server.py"

LOG_LINE = re.compile(r"\[vigia (\d+\.\d)\] (.*)")
OFFLINE_10 = "sem conexão: tenta de novo em 10 s"
SIGNAL = f"sinal da página: {ORIGIN_PAGE}"
RELOAD = f"carregando de novo: {ORIGIN_PAGE}"
OFFLINE_NAVIGATION = "navegando: data:(página de sem conexão)"


class JourneyTest(unittest.TestCase):
    """A private desktop with the tray host and the notification server, the demo server
    on the test build's address, and helpers to start the shell and read its log."""

    server_options = ()

    def setUp(self):
        self.program = harness.program_path("VELTO_TEST_PROGRAM")
        self.desktop = Desktop(name="journeys." + self.id().rsplit(".", 2)[-2] + "." + self._testMethodName)
        self.desktop.__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.server = self.desktop.start(
            [sys.executable, DEMO_SERVER, "--port", PORT, "--admin-port", ADMIN_PORT, *self.server_options],
            name="demo-server")
        self.server.wait_for_line(r"demo: servindo .*")

    # ---- the shell ----

    def start_shell(self, *args, name="velto"):
        return self.desktop.start([self.program, *args], name=name)

    def main_windows(self):
        return [w for w in self.desktop.windows() if w.title == "Velto" and w.mapped and w.width > 100]

    def wait_for_main_window(self, timeout=harness.DEFAULT_TIMEOUT):
        return wait_for(self.main_windows, timeout, message="the main window was not shown")[0]

    def tray_item(self):
        return self.desktop.tray_host().wait_for_item()

    def click_menu(self, label):
        item = self.tray_item()
        entries = {props.get("label"): entry_id for entry_id, props in item.menu_entries()}
        self.assertIn(label, entries, f"tray menu entries: {list(entries)}")
        item.click_menu_entry(entries[label])

    # ---- the demo server's admin endpoint ----

    def admin(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{ADMIN_PORT}{path}", timeout=10) as answer:
            return answer.read()

    # ---- the watchdog's log ----

    def log(self):
        """The log as [(seconds since the epoch, message)]."""
        lines = []
        for line in self.desktop.read_log().splitlines():
            match = LOG_LINE.fullmatch(line)
            self.assertIsNotNone(match, f"a log line out of form: {line!r}")
            lines.append((float(match.group(1)), match.group(2)))
        return lines

    def wait_for_log(self, message, after=0, timeout=harness.DEFAULT_TIMEOUT):
        """Waits for the line `message` at index `after` or later; returns its index."""

        def found():
            for index, (_, text) in enumerate(self.log()[after:], start=after):
                if text == message:
                    return index + 1  # never 0, so that wait_for sees it
            return None

        return wait_for(found, timeout, interval=0.1,
                        message=f"no log line {message!r} after line {after}; log:\n{self.desktop.read_log()}") - 1

    def messages(self, start=0, end=None):
        return [text for _, text in self.log()[start:end]]


class WindowAndTray(JourneyTest):
    def test_start_shows_the_window_and_the_page_signals(self):
        shell = self.start_shell()
        window = self.wait_for_main_window()
        self.assertGreaterEqual(window.width, 800)
        self.assertGreaterEqual(window.height, 600)
        signal = self.wait_for_log(SIGNAL)
        alive = self.wait_for_log("página viva", after=signal)
        self.desktop.screenshot("janela")
        # The first navigation is the remote application's; nothing was found dead.
        self.assertEqual(self.messages()[0], f"navegando: {ORIGIN_PAGE}")
        self.assertFalse([m for m in self.messages(0, alive) if m.startswith("sem conexão")])
        self.assertIsNone(shell.popen.poll())

    def test_background_start_stays_in_the_tray_until_clicked(self):
        self.start_shell("--velto-background")
        item = self.tray_item()
        self.wait_for_log(SIGNAL)  # the hidden window loads the page all the same
        time.sleep(1)
        self.assertEqual(self.main_windows(), [])
        item.activate()
        self.wait_for_main_window()

    def test_second_start_hands_over_and_shows_the_running_window(self):
        first = self.start_shell("--velto-background", name="velto-first")
        self.tray_item()
        self.assertEqual(self.main_windows(), [])
        second = self.start_shell(name="velto-second")
        self.assertEqual(second.wait(), 0)
        self.wait_for_main_window()
        self.assertIsNone(first.popen.poll())
        self.assertEqual(len(self.main_windows()), 1)
        self.assertEqual(len(self.desktop.tray_host().items()), 1)

    def test_quit_from_the_tray_ends_the_program(self):
        shell = self.start_shell()
        self.wait_for_main_window()
        self.click_menu("Sair do Velto")
        self.assertEqual(shell.wait(), 0)
        wait_for(lambda: not self.desktop.tray_host().registered_items(),
                 message="the tray item stayed registered after quitting")
        self.assertEqual(self.main_windows(), [])


class DeadServer(JourneyTest):
    """The page was up; the server dies; the user reloads from the tray."""

    def go_offline(self):
        self.start_shell()
        self.wait_for_main_window()
        first_check = self.wait_for_log("página viva", after=self.wait_for_log(SIGNAL))
        self.admin("/down")
        self.click_menu("Recarregar o Velto")
        reload_ = self.wait_for_log(RELOAD, after=first_check + 1)
        # The failed load, the check 3 s after it, two 5 s probes without a signal.
        offline = self.wait_for_log(OFFLINE_10, after=reload_, timeout=30)
        between = self.messages(reload_, offline)
        self.assertNotIn("página viva", between)
        self.assertFalse([m for m in between if m.startswith("sinal da página")], between)
        self.wait_for_log(OFFLINE_NAVIGATION, after=offline)
        time.sleep(1.5)  # the countdown has drawn itself and ticked once
        self.desktop.screenshot("sem-conexao")
        return offline

    def test_offline_page_counts_down_and_the_reload_brings_the_page_back(self):
        offline = self.go_offline()
        self.admin("/up")
        back = self.wait_for_log("voltou", after=offline, timeout=25)
        log = self.log()
        self.assertIn(RELOAD, self.messages(offline, back))
        self.assertNotIn("voltou pelo Tentar agora", self.messages(offline))
        # The check waited out the whole countdown before it reloaded.
        reload_at = next(t for t, m in log[offline:back] if m == RELOAD)
        self.assertGreaterEqual(reload_at - log[offline][0], 9.8)
        self.wait_for_log(SIGNAL, after=offline)

    def test_retry_link_brings_the_page_back_before_the_countdown_ends(self):
        offline = self.go_offline()
        self.admin("/up")
        window = self.wait_for_main_window()
        # The link is the page's only focusable element.
        subprocess.run(["xdotool", "windowfocus", "--sync", window.id, "key", "--clearmodifiers", "Tab", "Return"],
                       env=self.desktop.env, check=True, timeout=20)
        back = self.wait_for_log("voltou pelo Tentar agora", after=offline, timeout=12)
        log = self.log()
        self.assertLess(log[back][0] - log[offline][0], 10.5)
        self.assertNotIn(RELOAD, self.messages(offline, back))
        self.assertIn(f"navegando: {ORIGIN_PAGE}", self.messages(offline, back))


class HungPage(JourneyTest):
    """The page loads, signals once, then its script never returns."""

    server_options = ("--home", "trava")

    def test_hung_page_gives_the_offline_page_and_a_working_page_ends_it(self):
        self.start_shell()
        self.wait_for_main_window()
        signal = self.wait_for_log(SIGNAL)
        offline = self.wait_for_log(OFFLINE_10, after=signal, timeout=40)
        self.assertNotIn("página viva", self.messages(signal, offline))
        self.wait_for_log(OFFLINE_NAVIGATION, after=offline)
        time.sleep(1.5)
        self.desktop.screenshot("sem-conexao-pagina-travada")
        # The server serves a page that works from now on: the countdown's reload finds it.
        self.admin("/home?page=inicio")
        self.wait_for_log("voltou", after=offline, timeout=25)


class SlowPage(JourneyTest):
    """The server takes 50 s to send the first page: longer than the 45 s for which a load
    holds the probes back, shorter than that plus the two probes."""

    server_options = ("--home", "lenta", "--slow-seconds", "50")

    def test_slow_page_is_not_declared_dead_while_it_loads(self):
        self.start_shell()
        self.wait_for_main_window()
        signal = self.wait_for_log(SIGNAL, timeout=75)
        alive = self.wait_for_log("página viva", after=signal, timeout=15)
        log = self.log()
        started = next(t for t, m in log if m == f"navegando: {ORIGIN_PAGE}")
        self.assertGreaterEqual(log[signal][0] - started, 45)
        self.assertFalse([m for m in self.messages(0, alive + 1) if m.startswith("sem conexão")],
                         self.desktop.read_log())


if __name__ == "__main__":
    unittest.main()
