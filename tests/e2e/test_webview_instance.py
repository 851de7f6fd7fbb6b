"""Single instance on the session bus, end to end, with the webview probe.

A start of the probe with --single-instance while another one runs hands its arguments
(bytes as given, program path first) and its working folder to the running one and ends
with status 0 before it has a window; without the guard, or without a session bus,
every start runs on its own.
"""

import os
import tempfile
import unittest

import harness
from test_webview import Probe, WebviewTestCase, main_windows


def hex_arguments(arguments):
    return ",".join(os.fsencode(a).hex() for a in arguments)


class SingleInstanceTest(WebviewTestCase):

    def test_later_start_hands_over_its_arguments_and_folder(self):
        primary = self.start_probe("--single-instance")
        primary.main_window()
        folder = tempfile.mkdtemp(prefix="velto-second-")
        arguments = [harness.program_path("VELTO_WEBVIEW_PROBE"), "--single-instance", "--velto-background",
                     "olá", os.fsdecode(b"\xff\xfe not UTF-8"), "", "--", "-x"]
        start = len(primary.lines())
        later = self.desktop.start(arguments, cwd=folder)
        self.addCleanup(later.stop)
        self.assertEqual(later.wait(), 0)
        self.assertEqual(later.lines(), [])  # never got as far as its own setup
        primary.wait_for_line("second-instance " + folder + " " + hex_arguments(arguments), start=start)
        self.assertEqual(len(main_windows(self.desktop)), 1)

    def test_every_start_runs_on_its_own(self):
        cases = [
            ("without the guard", [], {}),
            ("without a session bus", ["--single-instance"],
             {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}),
        ]
        for name, options, env in cases:
            with self.subTest(name):
                first = self.start_probe(*options, env=env)
                second = self.start_probe(*options, env=env)
                harness.wait_for(lambda: len(main_windows(self.desktop)) == 2,
                                 message="the two starts do not have a window each")
                self.assertIsNone(first.program.popen.poll())
                self.assertIsNone(second.program.popen.poll())
                self.assertFalse([line for line in first.lines() if line.startswith("second-instance")])
                first.stop()
                second.stop()
                harness.wait_for(lambda: not main_windows(self.desktop), message="windows left behind")


if __name__ == "__main__":
    unittest.main()
