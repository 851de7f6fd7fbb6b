"""Start-up failures of the real program: each ends with status 101 after its message,
with or without a standard error to write to."""
import os
import re
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

PROGRAM = os.environ["VELTO_PROGRAM"]
BAD_LITERAL = os.environ["VELTO_BAD_LITERAL_PROGRAM"]
ALLOCATION_SHIM = os.environ.get("VELTO_ALLOCATION_SHIM")
SOURCE = Path(__file__).resolve().parents[3]


def environment_without_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    home = tempfile.mkdtemp(prefix="velto-start-")
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               # No session bus either: nothing to hand over to.
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
    return env


def run(program, stderr=subprocess.PIPE, env=None):
    return subprocess.run([program], env=dict(environment_without_display(), **(env or {})),
                          stdout=subprocess.DEVNULL, stderr=stderr, timeout=60)


def line_holding(path, text):
    """The number of the first line of `path` (from the project's folder) holding `text`."""
    lines = (SOURCE / path).read_text(encoding="utf-8").splitlines()
    return next(n for n, line in enumerate(lines, 1) if text in line)


class StartupFailures(unittest.TestCase):
    def test_without_a_display_the_build_fails_with_101(self):
        done = run(PROGRAM)
        self.assertEqual(done.returncode, 101)
        text = done.stderr.decode("utf-8", "replace")
        self.assertIn("Erro ao iniciar o Velto: ", text)
        # The error behind the message says what went wrong.
        self.assertGreater(len(text.split("Erro ao iniciar o Velto: ", 1)[1].strip()), 0)

    def test_a_literal_that_does_not_parse_fails_with_101_and_the_parsers_error(self):
        done = run(BAD_LITERAL)
        self.assertEqual(done.returncode, 101)
        text = done.stderr.decode("utf-8", "replace")
        # The report names the thread, where the literal is built, and the parser's error.
        line = line_holding("src/contexto/configuracao.cpp", "parse_url(ajustes::ENDERECO_BASE)")
        self.assertRegex(text, rf"thread 'contexto' failed: src/contexto/configuracao\.cpp:{line}:\d+: "
                               r"called a result expected to be valid that held an error: \S")
        self.assertIn("falha ao montar o contexto do aplicativo", text)
        self.assertNotIn("Erro ao iniciar o Velto", text)

    @unittest.skipIf(ALLOCATION_SHIM is None, "a sanitized build: the allocation shim cannot be preloaded")
    def test_a_failed_allocation_of_the_context_thread_reports_its_size_and_aborts(self):
        # Early, halfway and late in the building of the context (it makes thousands).
        for nth in (1, 1000, 2000):
            with self.subTest(allocation=nth):
                done = run(PROGRAM, env={"LD_PRELOAD": ALLOCATION_SHIM, "VELTO_FALHAR_ALOCACAO": str(nth)})
                text = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, -signal.SIGABRT, text)
                asked = re.search(r"^falha_alocacao: (\d+)$", text, re.MULTILINE)
                self.assertIsNotNone(asked, f"the shim failed no allocation: {text!r}")
                # The size reported is the size that was asked for, and nothing unwinds.
                self.assertIn(f"\nmemory allocation of {asked.group(1)} bytes failed\n", text)
                self.assertNotIn("falha ao montar o contexto do aplicativo", text)
                self.assertNotIn("Erro ao iniciar o Velto", text)
        # The shim alone changes nothing: without a display the start fails as usual.
        done = run(PROGRAM, env={"LD_PRELOAD": ALLOCATION_SHIM})
        self.assertEqual(done.returncode, 101)

    def test_a_missing_standard_error_keeps_the_status(self):
        for program in (PROGRAM, BAD_LITERAL):
            with self.subTest(program=os.path.basename(program)):
                done = subprocess.run([program], env=environment_without_display(), stdout=subprocess.DEVNULL,
                                      stderr=None, timeout=60, pass_fds=(), close_fds=True,
                                      preexec_fn=lambda: os.close(2))
                self.assertEqual(done.returncode, 101)


if __name__ == "__main__":
    unittest.main()
