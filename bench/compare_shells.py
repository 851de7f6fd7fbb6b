#!/usr/bin/env python3
"""Whole-process comparison of the shell with other ways of showing the same page.

Under a private X server (Xvfb) and session bus, on loopback only, it runs on one local
page, interleaved and each time with a fresh profile (a new HOME):
    velto        the shell's test build (velto-teste), which opens the test address
    bare         a bare WebKitGTK window (bench/processo/bare_webview.c), the floor
    surf         surf (WebKitGTK 4.1)
    chromium     chromium --app=<address> with the flags below
and measures:
    start        time from the program's start to page ready: the page requests
                 /pronto from the local server once its load event has fired (median)
    PSS          the summed PSS of the program's process tree, --settle seconds after
                 ready (from /proc/<pid>/smaps_rollup; median)
    idle         wake-ups per second of the program's own process (all its threads:
                 voluntary and involuntary context switches) and of its process tree,
                 over --idle seconds, --settle seconds after the shell's start-up
                 liveness check is over (the others: after the same time)
    round trip   the shell's page bridge, invoke("velto_vivo") to its reply, against
                 the bare window's script-message handler with a reply, from the same
                 page, sequentially, --roundtrips calls each
and prints a markdown table, ratios to the shell, with the date and the machine.

    bench/compare_shells.py [--build DIR] [--runs N] [--settle S] [--idle S]
                            [--roundtrips N] [--only velto,bare,...] [--out FILE]

The local server listens where the test build looks for the remote application (the
build's VELTO_ENDERECO_TESTE, 127.0.0.1:47231 by default). Every run is bounded by a
time limit; programs that do not report ready in time are counted as failed runs.
"""

import argparse
import datetime
import http.server
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

ROOT = Path(__file__).resolve().parent.parent
READY_TIMEOUT = 30.0
RESULT_TIMEOUT = 120.0
# The shell's liveness check starts 30 s after setup; it ends within a probe (< 5 s).
SHELL_STARTUP_CHECK = 30.0
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-first-run"]

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# The page: static once loaded (no timers), so that idle means idle. It reports ready
# after its load event.
PAGE_READY = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Velto — medição</title>
<style>body{font:15px/1.5 sans-serif;margin:40px;background:#f2f2f7}main{background:#fff;
border-radius:14px;padding:24px;max-width:600px}</style></head>
<body><main><h1>Página de medição</h1><p>Uma página local, a mesma para todos.</p>
<ul><li>um</li><li>dois</li><li>três</li></ul></main>
<script>
window.addEventListener("load", function () {
  fetch("/pronto", {cache: "no-store"});
});
</script></body></html>
"""

# The round-trip page: calls whichever channel the program offers, first a warm-up, then
# N sequential calls in batches of LOTE. The engine's clock for pages is coarse (about
# 1 ms in WebKit), so per-call figures come from each batch's duration over LOTE; the
# clock's step, measured first, is reported too. The figures go to /resultado.
PAGE_ROUNDTRIP = """<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Velto — ida e volta</title></head>
<body><p id="estado">medindo…</p>
<script>
(function () {
  var N = %(n)d, LOTE = 25, AQUECIMENTO = 200;
  var ponte = window.__nativeBridge;
  var eco = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.eco;
  var canal, chamar;
  if (ponte) {
    canal = "ponte";
    chamar = function () { return ponte.invoke("velto_vivo", {endereco: location.href}); };
  } else if (eco) {
    canal = "eco";
    chamar = function () { return eco.postMessage({endereco: location.href}); };
  } else {
    fetch("/resultado?erro=" + encodeURIComponent("nenhum canal"));
    return;
  }
  function falhou(e) {
    fetch("/resultado?erro=" + encodeURIComponent(JSON.stringify(e)));
  }
  function seguidas(n, fim) {
    if (n === 0) { fim(); return; }
    chamar().then(function () { seguidas(n - 1, fim); }, falhou);
  }
  function passoDoRelogio() {
    var a = performance.now(), b;
    do { b = performance.now(); } while (b === a);
    var c;
    do { c = performance.now(); } while (c === b);
    return c - b;
  }
  window.addEventListener("load", function () {
    var passo = passoDoRelogio();
    seguidas(AQUECIMENTO, function () {
      var lotes = [];
      var inicio = performance.now();
      function lote(restam) {
        if (restam === 0) {
          var total = performance.now() - inicio;
          lotes.sort(function (a, b) { return a - b; });
          var q = function (p) { return lotes[Math.min(lotes.length - 1, Math.floor(p * lotes.length))]; };
          var r = {canal: canal, n: N, lote: LOTE, media_ms: total / N, mediana_ms: q(0.5),
                   p90_ms: q(0.9), max_ms: lotes[lotes.length - 1], passo_relogio_ms: passo};
          document.getElementById("estado").textContent = JSON.stringify(r);
          fetch("/resultado?json=" + encodeURIComponent(JSON.stringify(r)));
          return;
        }
        var t0 = performance.now();
        seguidas(LOTE, function () {
          lotes.push((performance.now() - t0) / LOTE);
          lote(restam - 1);
        });
      }
      lote(Math.max(1, Math.floor(N / LOTE)));
    });
  });
})();
</script></body></html>
"""


def log(message):
    print(f"compare_shells: {message}", file=sys.stderr, flush=True)


# ---- the local server ----

class Site:
    def __init__(self, host, port):
        self.host, self.port = host, port
        self.page = "pronto"
        self.roundtrips = 2000
        self._lock = threading.Condition()
        self._ready = []
        self._results = []

    @property
    def address(self):
        return f"http://{self.host}:{self.port}/"

    def reset(self, page):
        with self._lock:
            self.page = page
            self._ready.clear()
            self._results.clear()

    def mark_ready(self):
        with self._lock:
            self._ready.append(time.monotonic())
            self._lock.notify_all()

    def add_result(self, value):
        with self._lock:
            self._results.append(value)
            self._lock.notify_all()

    def wait_ready(self, timeout):
        with self._lock:
            self._lock.wait_for(lambda: self._ready, timeout)
            return self._ready[0] if self._ready else None

    def wait_result(self, timeout):
        with self._lock:
            self._lock.wait_for(lambda: self._results, timeout)
            return self._results[0] if self._results else None

    def serve(self):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, content_type="text/plain", body=b""):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                parts = urlsplit(self.path)
                if parts.path == "/pronto":
                    site.mark_ready()
                    self.answer(204)
                elif parts.path == "/resultado":
                    query = {k: v[-1] for k, v in parse_qs(parts.query).items()}
                    site.add_result(json.loads(query["json"]) if "json" in query else {"erro": query.get("erro")})
                    self.answer(204)
                elif parts.path == "/":
                    if site.page == "pronto":
                        body = PAGE_READY
                    else:
                        body = PAGE_ROUNDTRIP % {"n": site.roundtrips}
                    self.answer(200, "text/html; charset=utf-8", body.encode("utf-8"))
                elif parts.path == "/updates/velto/latest.json":
                    self.answer(204)
                else:
                    self.answer(404)

        class Server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = Server((self.host, self.port), Handler)
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ---- processes ----

def children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name is in parentheses and may hold blanks.
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    return children


def process_tree(pid):
    children = children_map()
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def pss_kib(pid):
    try:
        text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    except OSError:
        return 0
    match = re.search(r"^Pss:\s+(\d+) kB", text, re.MULTILINE)
    return int(match.group(1)) if match else 0


def context_switches(pids):
    """Voluntary plus involuntary context switches of every thread of the processes, by
    (process, thread)."""
    counts = {}
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                status = Path(f"/proc/{pid}/task/{task}/status").read_text()
            except OSError:
                continue
            total = 0
            for key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                match = re.search(rf"^{key}:\s+(\d+)", status, re.MULTILINE)
                if match:
                    total += int(match.group(1))
            counts[(pid, task)] = total
    return counts


def switches_between(before, after):
    """The switches from `before` to `after`: threads that started meanwhile count from
    zero; those that ended meanwhile are lost (a slight undercount)."""
    return sum(max(0, n - before.get(key, 0)) for key, n in after.items())


class Run:
    """One started program with a fresh HOME, in a process group of its own. `argv` is a
    function of that HOME (chromium keeps its profile in it)."""

    def __init__(self, name, argv, env, home_root, log_file=None):
        self.home = Path(tempfile.mkdtemp(prefix=f"{name}-", dir=home_root))
        environment = dict(env)
        environment.update({
            "HOME": str(self.home), "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"), "XDG_CACHE_HOME": str(self.home / ".cache"),
        })
        if log_file:
            environment["VELTO_VIGIA_LOG"] = str(log_file)
        command = argv(self.home)
        self.output = open(self.home / "output.txt", "wb")
        self.started = time.monotonic()
        self.popen = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL, stdout=self.output,
                                      stderr=subprocess.STDOUT, start_new_session=True)

    @property
    def pid(self):
        return self.popen.pid

    def alive(self):
        return self.popen.poll() is None

    def stop(self):
        tree = process_tree(self.pid)
        for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            if self.popen.poll() is None:
                try:
                    os.killpg(self.pid, sig)
                except ProcessLookupError:
                    pass
                try:
                    self.popen.wait(grace)
                except subprocess.TimeoutExpired:
                    continue
        # Whatever of its tree left the group (helpers that made a session of their own).
        for p in tree[1:]:
            try:
                os.kill(p, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        self.output.close()
        shutil.rmtree(self.home, ignore_errors=True)


# ---- the session ----

class Session:
    def __init__(self, work):
        self.work = work
        self.processes = []

    def __enter__(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=open(self.work / "xvfb.log", "wb"), start_new_session=True)
        os.close(write_end)
        self.processes.append(xvfb)
        with os.fdopen(read_end) as ready:
            display = ready.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        config = self.work / "bus.conf"
        config.write_text(BUS_CONFIG.format(socket=self.work / "bus"))
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                                "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        self.processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        runtime = self.work / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "DISPLAY", "VELTO_"))}
        self.env.update({"DISPLAY": f":{display}", "DBUS_SESSION_BUS_ADDRESS": address,
                         "XDG_RUNTIME_DIR": str(runtime), "GDK_BACKEND": "x11", "LANG": "C.UTF-8",
                         "NO_AT_BRIDGE": "1", "GIO_USE_VFS": "local", "GSETTINGS_BACKEND": "memory"})
        log(f"Xvfb :{display}, private session bus")
        return self

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass


# ---- measurements ----

def programs(build, address, only):
    found = {}
    velto = build / "src" / "velto-teste"
    bare = build / "bench" / "processo" / "velto_bench_bare_webview"
    candidates = {
        "velto": [str(velto)] if velto.exists() else None,
        "bare": [str(bare), address] if bare.exists() else None,
        "surf": [shutil.which("surf"), address] if shutil.which("surf") else None,
        "chromium": ([shutil.which("chromium"), f"--app={address}", "--window-size=1280,800"] + CHROMIUM_FLAGS
                     if shutil.which("chromium") else None),
    }
    for name, argv in candidates.items():
        if only and name not in only:
            continue
        if argv is None:
            log(f"{name}: not found, left out")
            continue
        found[name] = argv
    return found


def argv_for(name, argv):
    if name == "chromium":
        return lambda home: argv + [f"--user-data-dir={home / 'chromium'}"]
    return lambda home: argv


def start_run(name, argv, session, site, page, log_file=None):
    site.reset(page)
    return Run(name, argv_for(name, argv), session.env, session.work, log_file)


def measure_start(name, argv, session, site, settle):
    run = start_run(name, argv, session, site, "pronto")
    try:
        ready = site.wait_ready(READY_TIMEOUT)
        if ready is None or not run.alive():
            return None
        time.sleep(settle)
        pss = sum(pss_kib(p) for p in process_tree(run.pid))
        return ready - run.started, pss
    finally:
        run.stop()


def wait_log(path, pattern, after, timeout):
    deadline = time.monotonic() + timeout
    regex = re.compile(pattern)
    while time.monotonic() < deadline:
        text = path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""
        lines = text.splitlines()
        if sum(1 for line in lines if regex.search(line)) >= after:
            return True
        time.sleep(0.2)
    return False


def measure_idle(name, argv, session, site, window, settle):
    log_file = session.work / f"{name}-vigia.log"
    run = start_run(name, argv, session, site, "pronto", log_file=log_file if name == "velto" else None)
    try:
        if site.wait_ready(READY_TIMEOUT) is None:
            return None
        if name == "velto":
            # The check after the first load ends with "página viva"; the start-up check
            # 30 s after setup ends with the second one.
            if not wait_log(log_file, r"\] página viva$", 2, SHELL_STARTUP_CHECK + 20):
                log("velto: the start-up check did not end with \"página viva\"")
                return None
        else:
            time.sleep(max(0.0, run.started + SHELL_STARTUP_CHECK + 2 - time.monotonic()))
        time.sleep(settle)
        own0 = context_switches([run.pid])
        tree0 = context_switches(process_tree(run.pid))
        time.sleep(window)
        own1 = context_switches([run.pid])
        tree = process_tree(run.pid)
        tree1 = context_switches(tree)
        if not run.alive():
            return None
        return switches_between(own0, own1) / window, switches_between(tree0, tree1) / window, len(tree)
    finally:
        run.stop()


def measure_roundtrip(name, argv, session, site):
    run = start_run(name, argv, session, site, "ida_e_volta")
    try:
        return site.wait_result(RESULT_TIMEOUT)
    finally:
        run.stop()


# ---- report ----

def machine():
    cpu = "?"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break

    def version(command):
        try:
            return subprocess.run(command, capture_output=True, text=True, timeout=20).stdout.strip()
        except (OSError, subprocess.TimeoutExpired):
            return "?"

    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "nproc": os.cpu_count(),
        "cpu": cpu,
        "kernel": platform.release(),
        "webkit": version(["dpkg-query", "-W", "-f=${Version}", "libwebkit2gtk-4.1-0"]),
        "surf": version(["dpkg-query", "-W", "-f=${Version}", "surf"]),
        "chromium": version(["chromium", "--version"]) if shutil.which("chromium") else "-",
    }


def ratio(value, base):
    return f"{value / base:.2f}×" if base else "-"


def report(info, names, starts, idles, trips, args):
    out = []
    out.append(f"Measured {info['date']} on {info['nproc']} CPUs ({info['cpu']}), Linux {info['kernel']}, "
               f"under Xvfb; WebKitGTK {info['webkit']}, surf {info['surf']}, {info['chromium']}. "
               f"Loopback page, fresh profile per run, {args.runs} interleaved runs after one warm-up round.")
    out.append("")
    out.append("| program | start to page ready, median (ms) | vs shell | PSS of the process tree, median (MiB) "
               "| vs shell | idle wake-ups/s, own process | idle wake-ups/s, tree | failed runs |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|")
    base_t = statistics.median(starts["velto"]["t"]) if starts.get("velto", {}).get("t") else None
    base_m = statistics.median(starts["velto"]["m"]) if starts.get("velto", {}).get("m") else None
    for name in names:
        s = starts.get(name, {"t": [], "m": [], "failed": 0})
        t = statistics.median(s["t"]) if s["t"] else None
        m = statistics.median(s["m"]) if s["m"] else None
        idle = idles.get(name)
        label = {"velto": "velto-teste (the shell)", "bare": "bare WebKitGTK window (C)",
                 "surf": "surf", "chromium": "chromium --app"}[name]
        out.append("| {} | {} | {} | {} | {} | {} | {} | {} |".format(
            label,
            f"{t * 1000:.0f}" if t is not None else "-",
            ratio(t, base_t) if t is not None and base_t else "-",
            f"{m / 1024:.1f}" if m is not None else "-",
            ratio(m, base_m) if m is not None and base_m else "-",
            f"{idle[0]:.1f}" if idle else "-",
            f"{idle[1]:.1f} ({idle[2]} processes)" if idle else "-",
            s["failed"]))
    if trips:
        out.append("")
        out.append(f"Page-to-native round trip from the same page, {args.roundtrips} sequential calls after 200 "
                   "warm-up calls, timed in batches of 25 (the page clock steps by the amount in the last column):")
        out.append("")
        out.append("| channel | mean (µs) | batch median (µs) | batch p90 (µs) | worst batch (µs) | vs shell "
                   "| page clock step (µs) |")
        out.append("|---|---:|---:|---:|---:|---:|---:|")
        labels = {"velto": "shell bridge: invoke(\"velto_vivo\") → reply",
                  "bare": "bare WebKit script-message handler with reply"}
        base = trips.get("velto", {}).get("media_ms")
        for name, r in trips.items():
            if "erro" in r:
                out.append(f"| {labels[name]} | error: {r['erro']} | | | | | |")
                continue
            out.append("| {} | {:.0f} | {:.0f} | {:.0f} | {:.0f} | {} | {:.0f} |".format(
                labels[name], r["media_ms"] * 1000, r["mediana_ms"] * 1000, r["p90_ms"] * 1000,
                r["max_ms"] * 1000, ratio(r["media_ms"], base) if base else "-", r["passo_relogio_ms"] * 1000))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description="Whole-process comparison of the shell with surf and chromium.")
    parser.add_argument("--build", default=os.environ.get("VELTO_BUILD_DIR", "build"), help="the build folder")
    parser.add_argument("--runs", type=int, default=7, help="measured runs per program (default 7)")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds after ready before PSS, and after the start-up check before the idle window "
                             "(default 5)")
    parser.add_argument("--idle", type=float, default=10.0, help="idle window in seconds (default 10; 0: skip)")
    parser.add_argument("--roundtrips", type=int, default=2000, help="bridge calls to time (default 2000; 0: skip)")
    parser.add_argument("--only", help="comma-separated subset of velto,bare,surf,chromium")
    parser.add_argument("--out", help="also write the table to this file")
    args = parser.parse_args()

    build = Path(args.build)
    if not build.is_absolute():
        build = ROOT / build
    cache = build / "CMakeCache.txt"
    address = "http://127.0.0.1:47231/"
    if cache.exists():
        match = re.search(r"^VELTO_ENDERECO_TESTE:\w+=(.*)$", cache.read_text(), re.MULTILINE)
        if match:
            address = match.group(1).strip()
    parts = urlsplit(address)
    only = set(args.only.split(",")) if args.only else None
    found = programs(build, address, only)
    if "velto" not in found:
        log(f"{build}/src/velto-teste is missing: build it first")
        return 1
    names = list(found)

    site = Site(parts.hostname, parts.port)
    site.roundtrips = args.roundtrips
    site.serve()
    work = Path(tempfile.mkdtemp(prefix="velto-compare-"))
    starts = {name: {"t": [], "m": [], "failed": 0} for name in names}
    idles, trips = {}, {}
    try:
        with Session(work) as session:
            for round_ in range(args.runs + 1):
                # Rotate the order each round, so that no program always comes first.
                order = names[round_ % len(names):] + names[:round_ % len(names)]
                for name in order:
                    result = measure_start(name, found[name], session, site, args.settle)
                    if round_ == 0:
                        log(f"warm-up {name}: {result}")
                        continue
                    if result is None:
                        starts[name]["failed"] += 1
                        log(f"round {round_} {name}: no ready in {READY_TIMEOUT:.0f} s")
                    else:
                        starts[name]["t"].append(result[0])
                        starts[name]["m"].append(result[1])
                        log(f"round {round_} {name}: ready {result[0] * 1000:.0f} ms, PSS {result[1] / 1024:.1f} MiB")
            if args.idle > 0:
                for name in names:
                    idles[name] = measure_idle(name, found[name], session, site, args.idle, args.settle)
                    log(f"idle {name}: {idles[name]}")
            if args.roundtrips > 0:
                for name in ("velto", "bare"):
                    if name in found:
                        trips[name] = measure_roundtrip(name, found[name], session, site) or {"erro": "no result"}
                        log(f"round trip {name}: {trips[name]}")
    finally:
        site.close()
        shutil.rmtree(work, ignore_errors=True)

    table = report(machine(), names, starts, idles, trips, args)
    print(table)
    if args.out:
        Path(args.out).write_text(table + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
