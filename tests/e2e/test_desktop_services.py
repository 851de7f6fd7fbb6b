"""The GTK backend's desktop services against real protocol peers: the tray icon as a
StatusNotifierItem (and its XEmbed stand-in), notifications, the autostart entry and the
default handlers, driven through programs/services_probe."""

import os
import shutil
import stat
import time
import unittest
from pathlib import Path

from gi.repository import Gio, GLib

import harness
from harness import Desktop, SOURCE_DIR, wait_for

PROBE = harness.program_path("VELTO_SERVICES_PROBE")
TRAY_ID = "velto-probe-tray"
MENU = [("show", "Abrir Velto"), ("reload", "Recarregar o Velto"), ("quit", "Sair do Velto")]


def icon_as_argb32():
    rgba = (SOURCE_DIR / "icons" / "32x32.rgba").read_bytes()
    return b"".join(bytes((rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2])) for i in range(0, len(rgba), 4))


class DesktopTest(unittest.TestCase):
    desktop_options = {}

    def setUp(self):
        self.desktop = Desktop(name=self.id().rsplit(".", 2)[-2] + "." + self._testMethodName,
                               **self.desktop_options)
        self.desktop.__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)

    def start_tray(self, *options, **start):
        probe = self.desktop.start([PROBE, "tray", *options], name="tray", **start)
        probe.wait_for_line("ready")
        return probe


class TrayOnStatusNotifierHost(DesktopTest):
    def test_item_shows_id_title_tooltip_and_icon(self):
        probe = self.start_tray()
        item = self.desktop.tray_host().wait_for_item()
        self.assertEqual(item.bus_name, f"org.kde.StatusNotifierItem-{probe.pid}-1")
        self.assertEqual(item.path, "/StatusNotifierItem")
        (owner_pid,) = harness.call(self.desktop.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                    GLib.Variant("(s)", (item.bus_name,)), "(u)")
        self.assertEqual(owner_pid, probe.pid)
        props = item.properties()
        self.assertEqual(props["Id"], TRAY_ID)
        self.assertEqual(props["Title"], "Velto")
        self.assertEqual(props["Category"], "ApplicationStatus")
        self.assertEqual(props["Status"], "Active")
        self.assertIs(props["ItemIsMenu"], False)
        self.assertEqual(props["ToolTip"][2], "Velto")
        self.assertEqual(props["Menu"], "/MenuBar")
        (width, height, pixels), = props["IconPixmap"]
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(bytes(pixels), icon_as_argb32())
        probe.wait_for_line("tray kind status_notifier_item")

    def test_menu_lists_the_items_and_reports_their_ids(self):
        probe = self.start_tray()
        item = self.desktop.tray_host().wait_for_item()
        entries = item.menu_entries()
        self.assertEqual([props["label"] for _, props in entries], [caption for _, caption in MENU])
        for _, props in entries:
            self.assertNotEqual(props.get("enabled", True), False)
            self.assertNotEqual(props.get("visible", True), False)
        for (entry_id, _), (menu_id, _) in zip(entries[:2], MENU[:2]):
            start = len(probe.lines())
            item.click_menu_entry(entry_id)
            probe.wait_for_line(f"menu {menu_id}", start=start)
        # The probe ends its tray from inside the "quit" handler: the name goes, and with
        # it the item, while the program itself runs on.
        item.click_menu_entry(entries[2][0])
        probe.wait_for_line("menu quit")
        probe.wait_for_line("tray destroyed")
        host = self.desktop.tray_host()
        wait_for(lambda: not host.registered_items(), message="the item stayed registered")
        self.assertIsNone(harness.name_owner(self.desktop.bus, item.bus_name))
        self.assertIsNone(probe.popen.poll())
        self.assertEqual(probe.finish(), 0)

    def test_host_clicks_become_icon_events(self):
        probe = self.start_tray()
        item = self.desktop.tray_host().wait_for_item()
        cases = [
            (item.activate, "left"),
            (item.secondary_activate, "middle"),
            (item.context_menu, "right"),
        ]
        for click, button in cases:
            with self.subTest(button=button):
                start = len(probe.lines())
                click(11, 22)
                probe.wait_for_line(f"icon click {button} up 11 22 {TRAY_ID}", start=start)
        self.assertEqual(probe.finish(), 0)
        # One event per click: Activate is a released left button and nothing else.
        icon_lines = [line for line in probe.lines() if line.startswith("icon ")]
        self.assertEqual(icon_lines, [f"icon click {b} up 11 22 {TRAY_ID}" for _, b in cases])

    def test_registers_again_when_the_watcher_comes_back(self):
        probe = self.start_tray()
        host = self.desktop.tray_host()
        first = host.wait_for_item().registered
        # With the panel gone the XEmbed icon stands in; a new watcher gets the item back.
        self.desktop.stop_peer("sni_host")
        probe.wait_for_line("tray kind xembed")
        start = len(probe.lines())
        self.desktop.start_peer("sni_host")
        self.assertEqual(host.wait_for_item().registered, first)
        probe.wait_for_line("tray kind status_notifier_item", start=start)

    def test_works_without_a_display(self):
        probe = self.start_tray(unset=("DISPLAY",))
        item = self.desktop.tray_host().wait_for_item()
        self.assertEqual(item.property("Id"), TRAY_ID)
        start = len(probe.lines())
        item.activate(1, 2)
        probe.wait_for_line(f"icon click left up 1 2 {TRAY_ID}", start=start)

    def test_second_icon_of_a_process_gets_the_next_bus_name(self):
        # Two probes are two processes: each owns its own first name.
        first = self.start_tray()
        second = self.desktop.start([PROBE, "tray", "--id", "other"], name="tray-2")
        second.wait_for_line("ready")
        host = self.desktop.tray_host()
        wait_for(lambda: len(host.registered_items()) == 2)
        names = sorted(item.bus_name for item in host.items())
        self.assertEqual(names, sorted(f"org.kde.StatusNotifierItem-{p.pid}-1" for p in (first, second)))
        ids = sorted(item.property("Id") for item in host.items())
        self.assertEqual(ids, sorted([TRAY_ID, "other"]))


class TrayWithoutWatcher(DesktopTest):
    desktop_options = {"sni_host": False}

    def test_falls_back_to_the_xembed_icon(self):
        probe = self.start_tray()
        probe.wait_for_line("tray kind xembed")
        self.assertEqual(probe.finish(), 0)

    def test_watcher_that_appears_later_takes_the_icon(self):
        probe = self.start_tray()
        probe.wait_for_line("tray kind xembed")
        self.desktop.start_peer("sni_host")
        item = self.desktop.tray_host().wait_for_item()
        self.assertEqual(item.property("Id"), TRAY_ID)
        probe.wait_for_line("tray kind status_notifier_item")

    def test_no_watcher_and_no_display_is_an_error(self):
        status, lines = self.desktop.run([PROBE, "tray"], unset=("DISPLAY",))
        self.assertEqual(status, 1)
        self.assertRegex(lines[-1], r"^error: no tray icon: no StatusNotifierWatcher on the session bus.*display")

    def test_no_bus_and_no_display_is_an_error(self):
        status, lines = self.desktop.run(
            [PROBE, "tray"], unset=("DISPLAY",),
            env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.desktop.root}/no-bus"})
        self.assertEqual(status, 1)
        self.assertRegex(lines[-1], r"^error: no tray icon: no session bus")


class TrayInXEmbedSystemTray(DesktopTest):
    """Without a StatusNotifierWatcher the icon docks into an XEmbed system tray
    (programs/xembed_tray) and is clicked there with the pointer."""

    desktop_options = {"sni_host": False}

    def setUp(self):
        super().setUp()
        system_tray = self.desktop.start([harness.program_path("VELTO_XEMBED_TRAY")], name="xembed-tray")
        system_tray.wait_for_line("ready")

    def docked_icon(self, *options):
        probe = self.start_tray(*options)
        probe.wait_for_line("tray kind xembed")
        probe.wait_for_line("tray shown yes")
        (icon,) = wait_for(lambda: [w for w in self.desktop.windows_named("Velto") if w.mapped])
        return probe, icon

    def mapped_windows(self):
        return {w.id: w for w in self.desktop.windows() if w.mapped}

    def wait_for_menu(self, before):
        """The menu: a window that was not mapped before, tall enough for three items."""
        def menu():
            return next((w for i, w in self.mapped_windows().items() if i not in before and w.height > 40), None)

        return wait_for(menu, message="no menu window appeared")

    def click_icon(self, icon, button):
        self.desktop.click(icon.x + icon.width // 2, icon.y + icon.height // 2, button)

    def test_left_click_reports_press_and_release_and_opens_the_menu(self):
        probe, icon = self.docked_icon()
        before = self.mapped_windows()
        start = len(probe.lines())
        self.click_icon(icon, 1)
        probe.wait_for_line(rf"icon click left down \d+ \d+ {TRAY_ID}", start=start)
        probe.wait_for_line(rf"icon click left up \d+ \d+ {TRAY_ID}", start=start)
        menu = self.wait_for_menu(before)
        self.desktop.screenshot("menu-after-left-click")
        # The middle one of the three items.
        start = len(probe.lines())
        self.desktop.click(menu.x + menu.width // 2, menu.y + menu.height // 2)
        probe.wait_for_line("menu reload", start=start)

    def test_right_click_opens_the_menu(self):
        probe, icon = self.docked_icon("--no-left-menu")
        before = self.mapped_windows()
        start = len(probe.lines())
        self.click_icon(icon, 3)
        probe.wait_for_line(rf"icon click right down \d+ \d+ {TRAY_ID}", start=start)
        menu = self.wait_for_menu(before)
        start = len(probe.lines())
        self.desktop.click(menu.x + menu.width // 2, menu.y + menu.height - 8)
        probe.wait_for_line("menu quit", start=start)
        probe.wait_for_line("tray destroyed", start=start)

    def test_left_click_leaves_the_menu_closed_when_asked(self):
        probe, icon = self.docked_icon("--no-left-menu")
        before = self.mapped_windows()
        start = len(probe.lines())
        self.click_icon(icon, 1)
        probe.wait_for_line(rf"icon click left up \d+ \d+ {TRAY_ID}", start=start)
        # Give a menu the time to show up before saying that none did.
        time.sleep(1)
        self.assertEqual([w for i, w in self.mapped_windows().items() if i not in before and w.height > 40], [])


class Notifications(DesktopTest):
    def notify(self, *pairs, mode="notify", count=None):
        probe = self.desktop.start([PROBE, mode, *pairs], name=mode)
        probe.wait_for_line("ready")
        count = count or len(pairs) // 2
        records = wait_for(lambda: len(self.desktop.notifications()) >= count and self.desktop.notifications())
        self.assertEqual(probe.finish(), 0)
        return records

    def test_title_and_body_reach_the_server(self):
        (record,) = self.notify("Título", "Linha <b>um</b> & dois")
        self.assertEqual(record["summary"], "Título")
        # This server reads bodies as plain text: the body goes as it is.
        self.assertEqual(record["body"], "Linha <b>um</b> & dois")
        self.assertEqual(record["app_name"], "Velto Probe")
        self.assertEqual(record["app_icon"], "velto-probe")
        self.assertEqual(record["hints"], {"desktop-entry": "velto-probe"})
        self.assertEqual(record["actions"], [])
        self.assertEqual(record["replaces_id"], 0)
        self.assertEqual(record["expire_timeout"], -1)

    def test_several_in_a_row_arrive_in_order(self):
        # The first ones wait for the server's capabilities; none is lost or reordered.
        records = self.notify("A", "1", "B", "2", "", "", "D", "4")
        self.assertEqual([(r["summary"], r["body"]) for r in records], [("A", "1"), ("B", "2"), ("", ""), ("D", "4")])

    def test_from_another_thread(self):
        (record,) = self.notify("De outra linha", "corpo", mode="notify-from-thread")
        self.assertEqual((record["summary"], record["body"]), ("De outra linha", "corpo"))

    def test_without_session_bus_the_hand_over_fails(self):
        status, lines = self.desktop.run(
            [PROBE, "notify", "t", "b"], env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.desktop.root}/no-bus"})
        self.assertEqual(status, 1)
        self.assertRegex(lines[-1], r"^error: no session bus for desktop notifications: ")

    def test_without_server_the_hand_over_still_succeeds(self):
        self.desktop.stop_peer("notification_server")
        probe = self.desktop.start([PROBE, "notify", "t", "b"])
        probe.wait_for_line("ready")
        self.assertEqual(probe.finish(), 0)


class NotificationsToMarkupServer(DesktopTest):
    desktop_options = {"body_markup": True}

    def test_body_is_escaped_and_title_is_not(self):
        probe = self.desktop.start([PROBE, "notify", "T <&>", "a <b>&</b> c > d", "x", "sem nada"])
        probe.wait_for_line("ready")
        records = wait_for(lambda: len(self.desktop.notifications()) == 2 and self.desktop.notifications())
        self.assertEqual(records[0]["summary"], "T <&>")
        self.assertEqual(records[0]["body"], "a &lt;b&gt;&amp;&lt;/b&gt; c &gt; d")
        self.assertEqual(records[1]["body"], "sem nada")
        self.assertEqual(probe.finish(), 0)


def read_entry(path):
    key_file = GLib.KeyFile()
    key_file.load_from_file(str(path), GLib.KeyFileFlags.NONE)
    return key_file


def entry_keys(key_file):
    keys = key_file.get_keys("Desktop Entry")
    return keys[0] if isinstance(keys, tuple) else keys


def exec_argv(key_file):
    """The command a desktop reads from Exec: field codes resolved (only %% here), then
    the quoting undone as GLib's launcher does."""
    value = key_file.get_string("Desktop Entry", "Exec")
    ok, argv = GLib.shell_parse_argv(value.replace("%%", "%"))
    assert ok
    return argv


class Autostart(DesktopTest):
    ID = "velto-probe-autostart"

    def entry_path(self, config_home=None):
        return Path(config_home or self.desktop.config_home) / "autostart" / f"{self.ID}.desktop"

    def probe(self, *args, **run):
        status, lines = self.desktop.run([PROBE, *args], **run)
        self.assertEqual(status, 0, lines)
        return lines[-1]

    def test_enable_writes_the_entry_and_disable_removes_it(self):
        self.assertEqual(self.probe("autostart-query", self.ID), "disabled")
        self.probe("autostart-enable", self.ID, "Velto", "--velto-background")
        entry = read_entry(self.entry_path())
        self.assertEqual(entry.get_string("Desktop Entry", "Type"), "Application")
        self.assertEqual(entry.get_string("Desktop Entry", "Name"), "Velto")
        self.assertEqual(entry.get_string("Desktop Entry", "X-GNOME-Autostart-enabled"), "true")
        self.assertEqual(exec_argv(entry), [os.path.realpath(PROBE), "--velto-background"])
        self.assertEqual(self.probe("autostart-query", self.ID), "enabled")

        self.probe("autostart-disable", self.ID)
        self.assertFalse(self.entry_path().exists())
        self.assertEqual(self.probe("autostart-query", self.ID), "disabled")
        # Disabling what is not there is no failure.
        self.probe("autostart-disable", self.ID)

    def test_every_enable_writes_the_entry_anew(self):
        self.probe("autostart-enable", self.ID, "Velto", "--velto-background")
        self.entry_path().write_text("[Desktop Entry]\nType=Application\nExec=/bin/false\nHidden=true\n")
        self.assertEqual(self.probe("autostart-query", self.ID), "disabled")
        self.probe("autostart-enable", self.ID, "Velto", "--velto-background")
        entry = read_entry(self.entry_path())
        self.assertEqual(exec_argv(entry), [os.path.realpath(PROBE), "--velto-background"])
        self.assertNotIn("Hidden", entry_keys(entry))
        self.assertEqual(self.probe("autostart-query", self.ID), "enabled")

    def test_without_xdg_config_home_the_entry_goes_under_home(self):
        self.probe("autostart-enable", self.ID, "Velto", "--velto-background", unset=("XDG_CONFIG_HOME",))
        self.assertTrue(self.entry_path(self.desktop.home / ".config").exists())
        other = self.desktop.root / "elsewhere"
        self.probe("autostart-enable", self.ID, "Velto", env={"XDG_CONFIG_HOME": str(other)})
        self.assertTrue(self.entry_path(other).exists())

    def test_disable_switches_a_system_wide_entry_off(self):
        system = self.desktop.root / "xdg"
        (system / "autostart").mkdir(parents=True)
        (system / "autostart" / f"{self.ID}.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Velto\nExec=/usr/bin/velto\n")
        env = {"XDG_CONFIG_DIRS": str(system)}
        self.assertEqual(self.probe("autostart-query", self.ID, env=env), "enabled")
        self.probe("autostart-disable", self.ID, env=env)
        self.assertTrue(read_entry(self.entry_path()).get_boolean("Desktop Entry", "Hidden"))
        self.assertEqual(self.probe("autostart-query", self.ID, env=env), "disabled")
        self.probe("autostart-enable", self.ID, "Velto", env=env)
        self.assertEqual(self.probe("autostart-query", self.ID, env=env), "enabled")

    def test_the_desktop_starts_exactly_the_recorded_command(self):
        # The program lives in a folder whose name needs quoting, and the arguments hold
        # every kind of character the Exec key treats specially.
        folder = self.desktop.root / "Program Files & $HOME (x86)"
        folder.mkdir()
        program = folder / "velto probe"
        shutil.copy(PROBE, program)
        program.chmod(program.stat().st_mode | stat.S_IXUSR)
        record = self.desktop.root / "argv.bin"
        extra = ["record-argv", str(record), "--velto-background", "100%", "%u", 'aspas "duplas"',
                 "barra\\invertida", "`crase`", "$HOME", "a b\tc", "linha\nnova", "'simples'", "", "~", "*?#;|&<>()"]
        status, lines = self.desktop.run([program, "autostart-enable", self.ID, "Velto", *extra])
        self.assertEqual(status, 0, lines)
        text = self.entry_path().read_text(encoding="utf-8")
        # A backslash inside a quoted argument is four in the file.
        self.assertIn('"barra\\\\\\\\invertida"', text)

        info = Gio.DesktopAppInfo.new_from_filename(str(self.entry_path()))
        self.assertIsNotNone(info)
        info.launch([], None)
        wait_for(record.exists)
        argv = wait_for(lambda: record.read_bytes().count(b"\0") == len(extra) + 1 and record.read_bytes())
        self.assertEqual(argv.decode().split("\0")[:-1], [str(program), *extra])

    def test_unusable_identifiers_are_refused(self):
        for identifier in ["", "..", "a/b"]:
            with self.subTest(identifier=identifier):
                status, lines = self.desktop.run([PROBE, "autostart-enable", identifier, "Velto"])
                self.assertEqual(status, 1)
                self.assertRegex(lines[-1], "^error: autostart: unusable identifier")


class Opener(DesktopTest):
    def open(self, address):
        probe = self.desktop.start([PROBE, "open", address], name="open")
        probe.wait_for_line("ready")
        return probe

    def test_addresses_reach_the_default_handler(self):
        self.assertEqual(self.desktop.default_application("x-scheme-handler/https"), harness.URL_HANDLER_ID)
        for address in ["https://velto.example/caminho?a=1&b=%20dois#parte", "http://127.0.0.1:47231/",
                        "mailto:alguem@example.org?subject=Ol%C3%A1", "tel:+5511999999999"]:
            with self.subTest(address=address):
                before = len(self.desktop.opened_addresses())
                probe = self.open(address)
                wait_for(lambda: len(self.desktop.opened_addresses()) > before)
                self.assertEqual(self.desktop.opened_addresses()[before:], [address])
                self.assertEqual(probe.finish(), 0)

    def test_addresses_nobody_takes_are_refused_at_once(self):
        cases = [("velto-nada:coisa", r"no application handles velto-nada: addresses"),
                 ("sem esquema", r"not an absolute address")]
        for address, error in cases:
            with self.subTest(address=address):
                status, lines = self.desktop.run([PROBE, "open", address])
                self.assertEqual(status, 1)
                self.assertRegex(lines[-1], "^error: .*" + error)
        self.assertEqual(self.desktop.opened_addresses(), [])

    def test_reveal_without_file_manager_opens_the_folder(self):
        folder = self.desktop.root / "pasta com espaço"
        folder.mkdir()
        (folder / "arquivo.txt").write_text("x")
        probe = self.desktop.start([PROBE, "reveal", folder / "arquivo.txt"])
        probe.wait_for_line("ready")
        (opened,) = wait_for(self.desktop.opened_addresses)
        # The handler takes a URI (%u); the launcher may hand a local file over as a path.
        self.assertEqual(Gio.File.new_for_commandline_arg(opened).get_path(), str(folder))
        self.assertEqual(probe.finish(), 0)

    def test_reveal_refuses_relative_and_missing_paths(self):
        for path, error in [("relativo.txt", "not an absolute path"),
                            (str(self.desktop.root / "nada"), "no such file or folder")]:
            with self.subTest(path=path):
                status, lines = self.desktop.run([PROBE, "reveal", path])
                self.assertEqual(status, 1)
                self.assertRegex(lines[-1], "^error: .*" + error)


class RevealWithFileManager(DesktopTest):
    desktop_options = {"file_manager": True}

    def test_the_file_manager_shows_the_item(self):
        target = self.desktop.root / "relatório.pdf"
        target.write_text("x")
        probe = self.desktop.start([PROBE, "reveal", target])
        probe.wait_for_line("ready")
        (call,) = wait_for(self.desktop.file_manager_calls)
        self.assertEqual(call["method"], "ShowItems")
        self.assertEqual(call["uris"], [target.as_uri()])
        self.assertEqual(probe.finish(), 0)
        self.assertEqual(self.desktop.opened_addresses(), [])


if __name__ == "__main__":
    unittest.main()
