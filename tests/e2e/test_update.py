"""The update journey of the real program, velto-teste.

Every case runs a copy of the program from a folder of its own, since a good update
replaces the running program's file. The remote origin (127.0.0.1:47231) serves the feed
at /updates/velto/latest.json and the package, a small ELF program signed with the test
build's key pair (VELTO_TEST_KEYS: teste.key, whose teste.pub the test build trusts).
The running version is 0.2.6. What the program does is seen at the notification server,
in the server's requests and in the copy's file.
"""

import base64
import contextlib
import hashlib
import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

import harness
from harness import Desktop, HttpServer, wait_for

PROGRAM = harness.program_path("VELTO_TEST_PROGRAM")
PAGES = Path(__file__).resolve().parent / "pages" / "desktop"
FEED_PATH = "/updates/velto/latest.json"
PACKAGE_PATH = "/pacotes/velto-0.3.0"
MISSING_PACKAGE_PATH = "/pacotes/velto-0.3.0-sumiu"
REMOTE = "http://127.0.0.1:47231"
BACKGROUND = "--velto-background"
COPY_MODE = 0o751

OFFERED = ("Velto - Atualizacao", "v0.3.0 disponível. Baixando em segundo plano\u2026")
INSTALLED = ("Velto - Atualizado", "v0.3.0 instalado. Reinicie o Velto para usar.")

# How long a case watches for something that must not happen once the program has had
# its answer (on loopback the next step would follow within milliseconds).
QUIET = 3.0


def keys_folder():
    folder = os.environ.get("VELTO_TEST_KEYS")
    if not folder:
        raise AssertionError("VELTO_TEST_KEYS is not set: run the e2e tests through ctest, or set it by hand")
    return Path(folder)


def sign(path, legacy=False):
    """The base64 text of a minisign signature of `path` made with the test key."""
    signature = path.with_name(path.name + (".legacy" if legacy else "") + ".minisig")
    subprocess.run(["minisign", "-S", *(["-l"] if legacy else []), "-s", keys_folder() / "teste.key",
                    "-m", path, "-x", signature], check=True, stdin=subprocess.DEVNULL, capture_output=True,
                   timeout=harness.DEFAULT_TIMEOUT)
    return base64.b64encode(signature.read_bytes()).decode()


def feed(version, signature, where="", url=REMOTE + PACKAGE_PATH):
    """A feed document offering `version`; the package goes at the top level, or under
    "platforms" with the key `where`."""
    package = {"url": url, "signature": signature}
    if not where:
        document = {"version": version, "notes": "notas", "pub_date": "2025-01-02T03:04:05Z", **package}
    else:
        document = {"version": version, "platforms": {where: package}}
    return (200, "application/json", json.dumps(document).encode())


def nothing_listens(address=harness.REMOTE_ADDRESS):
    with socket.socket() as probe:
        probe.settimeout(1)
        return probe.connect_ex(address) != 0


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def _hex_port(address):
    return int(address.rsplit(":", 1)[1], 16)


def asked_by(handler, pid):
    """Whether the connection of `handler` comes from a socket of the process `pid`."""
    client_port = handler.client_address[1]
    inodes = set()
    with open("/proc/net/tcp", encoding="ascii") as table:
        for row in table.read().splitlines()[1:]:
            fields = row.split()
            if _hex_port(fields[1]) == client_port and _hex_port(fields[2]) == harness.REMOTE_ADDRESS[1]:
                inodes.add(f"socket:[{fields[9]}]")
    folder = Path(f"/proc/{pid}/fd")
    with contextlib.suppress(OSError):
        for fd in folder.iterdir():
            with contextlib.suppress(OSError):
                if os.readlink(fd) in inodes:
                    return True
    return False


class Answer:
    """A route for the program under test: it gets `answer` (status, content type, body)
    and its requests are recorded as (method, headers). The address is fixed, so programs
    of other runs on this machine may ask it too: they get 404 and are not recorded."""

    def __init__(self, answer):
        self.answer = answer
        self.pid = None
        self.requests = []

    def __call__(self, handler):
        mine = wait_for(lambda: self.pid, timeout=5, message="no program to answer") and asked_by(handler, self.pid)
        status, content_type, body = self.answer if mine else (404, "text/plain", b"")
        if mine:
            self.requests.append((handler.command, dict(handler.headers.items())))
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)


@dataclass
class Case:
    """One start of the copy: what it saw and what became of its file."""
    desktop: Desktop
    program: harness.Program
    routes: dict
    copy: Path

    def requests(self, path):
        route = self.routes.get(path)
        return list(route.requests) if route else []

    def notifications(self):
        return [(n["summary"], n["body"]) for n in self.desktop.notifications()]


class UpdateTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="velto-update-"))
        cls.package = cls.folder / "velto-0.3.0"
        shutil.copyfile("/bin/true", cls.package)
        cls.package_bytes = cls.package.read_bytes()
        cls.signature = sign(cls.package)
        cls.legacy_signature = sign(cls.package, legacy=True)
        other = cls.folder / "outro"
        shutil.copyfile("/bin/false", other)
        cls.other_signature = sign(other)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def start_case(self, stack, name, feed_answer=None, package_answer=None, arguments=(BACKGROUND,), serve=True):
        """Starts a copy of the program in a new desktop; the server answers the feed and
        the package as given (or is not there at all). Waits until the program has set up
        its tray, which is when its update task starts."""
        desktop = stack.enter_context(Desktop(name=f"{type(self).__name__}.{self._testMethodName}.{name}"))
        routes = {}
        if feed_answer is not None:
            routes[FEED_PATH] = Answer(feed_answer)
        routes[PACKAGE_PATH] = Answer(package_answer or (200, "application/octet-stream", self.package_bytes))
        routes[MISSING_PACKAGE_PATH] = Answer((404, "application/octet-stream", self.package_bytes))
        if serve:
            stack.enter_context(HttpServer(harness.REMOTE_ADDRESS, folder=PAGES, routes=routes))
        folder = desktop.root / "programa"
        folder.mkdir()
        copy = folder / "velto-teste"
        shutil.copyfile(PROGRAM, copy)
        os.chmod(copy, COPY_MODE)
        program = desktop.start([copy, *arguments], name="velto-teste")
        stack.callback(program.stop)
        for route in routes.values():
            route.pid = program.pid
        desktop.tray_host().wait_for_item()
        return Case(desktop, program, routes, copy)

    def assert_untouched(self, case):
        self.assertEqual(digest(case.copy), digest(PROGRAM), "the program file changed")
        self.assertEqual(stat.S_IMODE(case.copy.stat().st_mode), COPY_MODE)
        self.assertEqual(sorted(p.name for p in case.copy.parent.iterdir()), [case.copy.name],
                         "something was left beside the program file")

    def assert_runs_on(self, case):
        self.assertIsNone(case.program.popen.poll(), f"the program ended: {case.program.stderr()}")
        self.assertTrue(case.desktop.tray_host().registered_items())

    def wait_for_check(self, case):
        """The one request for the feed, once the server has had it."""
        requests = wait_for(lambda: case.requests(FEED_PATH), message="the program did not ask for the feed")
        method, headers = requests[0]
        self.assertEqual(method, "GET")
        self.assertEqual(headers.get("Accept"), "application/json")
        return requests

    def test_no_update_offered(self):
        cases = [
            ("same version", feed("0.2.6", self.signature)),
            ("lower version", feed("0.2.5", self.signature)),
            ("lower version under the platform key", feed("0.1.0", self.signature, where="linux-x86_64")),
            ("no content", (204, "application/json", b"")),
            # A failed answer carries a feed that would offer an update: it must not count.
            ("server error", (500, "application/json", feed("0.3.0", self.signature)[2])),
            ("no package for this platform", feed("0.3.0", self.signature, where="windows-x86_64")),
            ("feed that is not JSON", (200, "application/json", b"{\"version\": ")),
        ]
        for name, answer in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                case = self.start_case(stack, name, feed_answer=answer)
                self.assertEqual(len(self.wait_for_check(case)), 1)
                time.sleep(QUIET)
                self.assertEqual(case.notifications(), [])
                self.assertEqual(case.requests(PACKAGE_PATH), [])
                self.assertEqual(len(case.requests(FEED_PATH)), 1)
                self.assert_untouched(case)
                self.assert_runs_on(case)

    def test_server_down_at_start(self):
        # The address is fixed: a server of another run may hold it for a while.
        wait_for(nothing_listens, timeout=3 * harness.DEFAULT_TIMEOUT,
                 message=f"something listens on {REMOTE} already")
        with contextlib.ExitStack() as stack:
            case = self.start_case(stack, "down", feed_answer=feed("0.3.0", self.signature), serve=False)
            time.sleep(QUIET)
            self.assertTrue(nothing_listens(), f"something else started listening on {REMOTE} meanwhile")
            # A server that comes up later gets no second check from this start.
            stack.enter_context(HttpServer(harness.REMOTE_ADDRESS, folder=PAGES, routes=case.routes))
            time.sleep(QUIET)
            self.assertEqual(case.requests(FEED_PATH), [])
            self.assertEqual(case.requests(PACKAGE_PATH), [])
            self.assertEqual(case.notifications(), [])
            self.assert_untouched(case)
            self.assert_runs_on(case)

    def test_newer_version_is_downloaded_and_installed(self):
        cases = [
            ("top level, shown window", "", self.signature, ()),
            ("platform key with the installer kind", "linux-x86_64-bin", self.signature, (BACKGROUND,)),
            ("platform key", "linux-x86_64", self.signature, (BACKGROUND,)),
            ("legacy signature", "", self.legacy_signature, (BACKGROUND,)),
        ]
        for name, where, signature, arguments in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                case = self.start_case(stack, name, feed_answer=feed("0.3.0", signature, where=where),
                                       arguments=arguments)
                self.wait_for_check(case)
                wait_for(lambda: len(case.notifications()) >= 2,
                         message=f"no second notification; got {case.notifications()!r}; "
                                 f"stderr {case.program.stderr()!r}")
                self.assertEqual(case.notifications(), [OFFERED, INSTALLED])
                downloads = case.requests(PACKAGE_PATH)
                self.assertEqual(len(downloads), 1)
                method, headers = downloads[0]
                self.assertEqual(method, "GET")
                self.assertEqual(headers.get("Accept"), "application/octet-stream")
                self.assertEqual(digest(case.copy), digest(self.package), "the program file is not the package")
                self.assertEqual(stat.S_IMODE(case.copy.stat().st_mode), COPY_MODE)
                self.assertEqual(sorted(p.name for p in case.copy.parent.iterdir()), [case.copy.name])
                time.sleep(1)
                self.assertEqual(case.notifications(), [OFFERED, INSTALLED])
                self.assertEqual(len(case.requests(FEED_PATH)), 1)
                self.assert_runs_on(case)

    def test_package_that_fails_is_not_installed(self):
        good = None  # the package route serves the signed package
        # Failed answers carry the signed package itself: only the status tells them apart.
        failed = (503, "application/octet-stream", self.package_bytes)
        cases = [
            # (name, feed, answer at PACKAGE_PATH, the address the download asks for)
            ("signature of another file", feed("0.3.0", self.other_signature), good, PACKAGE_PATH),
            ("signature of another file under the platform key",
             feed("0.3.0", self.other_signature, where="linux-x86_64"), good, PACKAGE_PATH),
            ("package not found", feed("0.3.0", self.signature, url=REMOTE + MISSING_PACKAGE_PATH), good,
             MISSING_PACKAGE_PATH),
            ("package server error", feed("0.3.0", self.signature), failed, PACKAGE_PATH),
        ]
        for name, answer, package_answer, download_path in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                case = self.start_case(stack, name, feed_answer=answer, package_answer=package_answer)
                self.wait_for_check(case)
                wait_for(lambda: case.notifications(), message="no notification of the offered update")
                wait_for(lambda: case.requests(download_path), message="the package was not asked for")
                time.sleep(QUIET)
                self.assertEqual(case.notifications(), [OFFERED])
                self.assert_untouched(case)
                self.assert_runs_on(case)


if __name__ == "__main__":
    unittest.main()
