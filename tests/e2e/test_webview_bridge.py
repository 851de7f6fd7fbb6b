"""The page bridge of the GTK backend, end to end.

The webview probe loads pages/bridge.html from the application's own origin; the page
calls the bridge in a list of cases and then adds two frames, one of its own origin and
one of a foreign origin (127.0.0.2:47231), which run their own cases. Every frame posts
its results to "/result" of its origin. Who calls is decided by the engine (the frame's
origin), so the foreign frame is refused whatever it sends.
"""

import unittest

from test_webview import FOREIGN, REMOTE, Probe, WebviewTestCase

REFUSED_ECHO = {"ok": False, "value": "Command echo not allowed by ACL"}
REFUSED_IDENTIFIER = {"ok": False, "value": "Command plugin:app|identifier not allowed by ACL"}


class BridgeTest(WebviewTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.probe = Probe(cls.desktop).wait_ready()
            cls.stack.callback(cls.probe.stop)
            cls.probe.ask("navigate " + REMOTE + "/bridge.html?name=main")
        except BaseException:
            cls.stack.close()
            raise

    def test_own_origin_page(self):
        results = self.results.for_frame("main")
        cases = {
            "json": {"ok": True, "value": {"json": {"text": "olá ✓", "n": 1.5, "list": [1, None, True]}}},
            "no-arguments": {"ok": True, "value": {"json": {}}},
            "typed-array": {"ok": True, "value": {"bytes": [0, 1, 2, 255]}},
            "array-buffer": {"ok": True, "value": {"bytes": [7, 8, 9]}},
            "empty-bytes": {"ok": True, "value": {"bytes": []}},
            "reply-from-thread": {"ok": True, "value": {"json": {"later": True}}},
            "dropped": {"ok": False, "value": "the command was dropped without a reply"},
            "unknown": {"ok": False, "value": "Command no_such_command not found"},
            "plugin-command": {"ok": True, "value": "com.tarvo.app"},
            "plugin-command-version": {"ok": True, "value": "0.2.6"},
            "get-request": {"ok": True, "value": {"status": 400,
                                                  "body": "the page bridge takes POST requests only, not GET"}},
            "global-interface": {"ok": True, "value": {"json": {"via": "__NATIVE__"}}},
            "event": {"ok": True, "value": {"event": "probe-ping", "payload": {"n": 1}}},
        }
        for name, expected in cases.items():
            with self.subTest(name):
                self.assertEqual(results.get(name), expected)
        with self.subTest("not-json"):
            self.assertTrue(results["not-json"]["ok"])
            self.assertEqual(results["not-json"]["value"]["status"], 400)
            self.assertEqual(results["not-json"]["value"]["body"], "the arguments of echo cannot be read: invalid JSON")

    def test_frames(self):
        cases = [
            # (frame, expected results)
            ("local-frame", {
                "has-bridge": {"ok": True, "value": True},
                "echo": {"ok": True, "value": {"json": {"from": "frame"}}},
                "plugin-command": {"ok": True, "value": "com.tarvo.app"},
                "forged-origin": {"ok": True, "value": {"status": 200, "body": {"json": {}}}},
            }),
            ("foreign-frame", {
                "has-bridge": {"ok": True, "value": True},
                "echo": REFUSED_ECHO,
                "plugin-command": REFUSED_IDENTIFIER,
                "forged-origin": {"ok": True, "value": {"status": 400, "body": REFUSED_ECHO["value"]}},
            }),
        ]
        for frame, expected in cases:
            with self.subTest(frame):
                self.assertEqual(self.results.for_frame(frame), expected)

    def test_foreign_page_in_the_main_frame(self):
        # After the own page's frames: the probe's window then shows a foreign page.
        self.results.for_frame("foreign-frame")
        self.probe.ask("navigate " + FOREIGN + "/bridge-frame.html?name=foreign-main")
        results = self.results.for_frame("foreign-main")
        self.assertEqual(results["echo"], REFUSED_ECHO)
        self.assertEqual(results["plugin-command"], REFUSED_IDENTIFIER)


if __name__ == "__main__":
    unittest.main()
