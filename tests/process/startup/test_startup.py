"""Start-up failures of the real program: each ends with status 101 after its message,
with or without a standard error to write to."""
import os
import subprocess
import tempfile
import unittest

PROGRAM = os.environ["VELTO_PROGRAM"]
BAD_LITERAL = os.environ["VELTO_BAD_LITERAL_PROGRAM"]


def environment_without_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    home = tempfile.mkdtemp(prefix="velto-start-")
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               # No session bus either: nothing to hand over to.
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
    return env


def run(program, stderr=subprocess.PIPE):
    return subprocess.run([program], env=environment_without_display(), stdout=subprocess.DEVNULL,
                          stderr=stderr, timeout=60)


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
        self.assertIn("held an error: ", text)
        self.assertIn("falha ao montar o contexto do aplicativo", text)
        self.assertNotIn("Erro ao iniciar o Velto", text)

    def test_a_missing_standard_error_keeps_the_status(self):
        for program in (PROGRAM, BAD_LITERAL):
            with self.subTest(program=os.path.basename(program)):
                done = subprocess.run([program], env=environment_without_display(), stdout=subprocess.DEVNULL,
                                      stderr=None, timeout=60, pass_fds=(), close_fds=True,
                                      preexec_fn=lambda: os.close(2))
                self.assertEqual(done.returncode, 101)


if __name__ == "__main__":
    unittest.main()
