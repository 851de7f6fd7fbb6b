"""The harness itself: the session it builds is what the other e2e tests rely on, and it
leaves nothing running behind."""

import os
import subprocess
import unittest
import urllib.error
import urllib.request

import harness
from harness import Desktop, HttpServer, wait_for


def running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie child counts as gone.
    with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
        return f.read().split(") ", 1)[1][0] != "Z"


class DesktopSession(unittest.TestCase):
    def test_session_parts_and_their_clean_up(self):
        with Desktop(name="DesktopSession.parts") as desktop:
            info = subprocess.run(["xdpyinfo"], env=desktop.env, capture_output=True, text=True, check=True).stdout
            self.assertIn("dimensions:    1920x1080 pixels", info)
            self.assertRegex(desktop.display, r"^:\d+$")
            self.assertTrue(desktop.env["DBUS_SESSION_BUS_ADDRESS"].startswith("unix:path="))
            self.assertEqual(desktop.env["XDG_CONFIG_HOME"], str(desktop.home / ".config"))
            for name in ["org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"]:
                self.assertIsNotNone(harness.name_owner(desktop.bus, name), name)
            self.assertIsNone(harness.name_owner(desktop.bus, "org.freedesktop.FileManager1"))
            for content_type in harness.URL_HANDLER_TYPES:
                self.assertEqual(desktop.default_application(content_type), harness.URL_HANDLER_ID, content_type)

            program = desktop.start(["xmessage", "-geometry", "+40+50", "janela de teste"])
            window = wait_for(lambda: next((w for w in desktop.windows() if w.title == "xmessage" and w.mapped),
                                           None))
            self.assertEqual((window.x, window.y), (40, 50))
            shot = desktop.screenshot("xmessage", window=window.id)
            size = subprocess.run(["identify", "-format", "%wx%h", shot], capture_output=True, text=True).stdout
            self.assertEqual(size, f"{window.width}x{window.height}")

            pids = [desktop.xvfb.pid, desktop.dbus.pid, program.pid]
            root = desktop.root
        for pid in pids:
            self.assertFalse(running(pid), pid)
        self.assertFalse(root.exists())

    def test_programs_see_the_session_and_can_leave_parts_out(self):
        with Desktop(name="DesktopSession.environment", sni_host=False, notifications=False) as desktop:
            self.assertIsNone(harness.name_owner(desktop.bus, "org.kde.StatusNotifierWatcher"))
            status, lines = desktop.run(["sh", "-c", 'echo "$HOME|$DISPLAY|${XDG_DATA_HOME}|${MISSING-none}"'],
                                        env={"EXTRA": "1"}, unset=("DISPLAY",))
            self.assertEqual(status, 0)
            self.assertEqual(lines, [f"{desktop.home}||{desktop.data_home}|none"])

    def test_wait_for_gives_up(self):
        with self.assertRaises(harness.WaitTimeout):
            wait_for(lambda: False, timeout=0.2)
        self.assertEqual(wait_for(lambda: 7, timeout=0.2), 7)


class LocalHttpServer(unittest.TestCase):
    def test_serves_routes_and_folders_on_both_origins(self):
        # Straight to the local servers, whatever proxy the environment names.
        get = urllib.request.build_opener(urllib.request.ProxyHandler({})).open
        folder = harness.artifacts_root() / "LocalHttpServer.folder"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "index.html").write_text("<p>pasta</p>", encoding="utf-8")
        routes = {"/rota": (200, "text/plain", b"rota")}
        with HttpServer(harness.REMOTE_ADDRESS, folder=folder, routes=routes) as remote, \
                HttpServer(harness.FOREIGN_ADDRESS, routes={"/": (200, "text/plain", b"alheio")}) as foreign:
            self.assertEqual(remote.origin, "http://127.0.0.1:47231")
            self.assertEqual(get(remote.origin + "/rota").read(), b"rota")
            self.assertEqual(get(remote.origin + "/index.html").read(), "<p>pasta</p>".encode())
            self.assertEqual(get(foreign.origin + "/").read(), b"alheio")
            with self.assertRaises(urllib.error.HTTPError) as missing:
                get(foreign.origin + "/nada")
            self.assertEqual(missing.exception.code, 404)
            self.assertEqual([(m, p) for m, p, _ in remote.requests], [("GET", "/rota"), ("GET", "/index.html")])


if __name__ == "__main__":
    unittest.main()
