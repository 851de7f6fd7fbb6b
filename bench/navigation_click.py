#!/usr/bin/env python3
"""An allowed navigation of the shell, from the click on a link to the committed load.

Runs each given build of velto-teste under the end-to-end harness (Xvfb, a private session
bus, the stand-in remote origin on the test address), interleaved, --starts times each.
In each start, page A clicks a link to page B of the same origin, --clicks times: A notes
the time of the click (performance.timeOrigin + performance.now(), a wall-clock reading in
ms with sub-ms precision) and B, in the first script of its head, the time it runs (its
load committed and its document begun); B reports the difference and goes on to A again.
Prints the mean with its standard error, the median, the quartiles and the ratio of the
means to the first program.

    bench/navigation_click.py --program NAME=PATH [--program NAME=PATH ...]
                              [--starts N] [--clicks N]
"""

import argparse
import json
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import harness  # noqa: E402

PAGE_A = """<!doctype html><meta charset=utf-8><title>A</title><a id=go href="/b">b</a><script>
addEventListener("load", () => setTimeout(() => {
  localStorage.setItem("clicked", String(performance.timeOrigin + performance.now()));
  document.getElementById("go").click();
}, 150));
</script>"""

PAGE_B = """<!doctype html><meta charset=utf-8><script>
const committed = performance.timeOrigin + performance.now();
const clicked = Number(localStorage.getItem("clicked"));
fetch("/sample", {method: "POST", body: JSON.stringify(committed - clicked)})
  .finally(() => { location.href = "/"; });
</script><title>B</title>"""


def run_once(program, clicks, name):
    samples = []

    def sample(handler):
        length = int(handler.headers.get("Content-Length", "0"))
        samples.append(json.loads(handler.rfile.read(length)))
        handler.send_response(204)
        handler.end_headers()

    routes = {"/": (200, "text/html; charset=utf-8", PAGE_A.encode()),
              "/b": (200, "text/html; charset=utf-8", PAGE_B.encode()), "/sample": sample}
    with harness.Desktop(sni_host=False, notifications=False, name=name) as desktop, \
            harness.HttpServer(harness.REMOTE_ADDRESS, routes=routes):
        shell = desktop.start([program], name="velto-teste")
        try:
            # The first click's page may still meet the start-up's own work: it is dropped.
            harness.wait_for(lambda: len(samples) > clicks, timeout=30 + clicks,
                             message=f"{program} reported {len(samples)} of {clicks + 1} clicks")
        finally:
            shell.stop()
    return samples[1:clicks + 1]


def trimmed_mean(values, cut=0.1):
    """The mean without the lowest and the highest tenth: a few clicks that meet the engine's
    own work (a collection, a cache write) move the plain mean by more than the fence does."""
    ordered = sorted(values)
    k = int(len(ordered) * cut)
    return statistics.mean(ordered[k:len(ordered) - k])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", action="append", required=True, help="NAME=PATH of a velto-teste")
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--clicks", type=int, default=40)
    options = parser.parse_args()
    programs = [tuple(p.split("=", 1)) for p in options.program]
    samples = {name: [] for name, _path in programs}
    for start in range(options.starts):
        for name, path in programs:
            samples[name] += run_once(path, options.clicks, f"bench-navigation-{name}-{start}")
    # The engine gives pages times in whole milliseconds: the mean of many clicks, with its
    # standard error, resolves finer than the median.
    first = statistics.mean(samples[programs[0][0]])
    print("| program | clicks | mean ± standard error (ms) | 10% trimmed mean (ms) | median (ms) | quartiles (ms) "
          "| mean vs first | trimmed mean vs first |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    first_trimmed = trimmed_mean(samples[programs[0][0]])
    for name, _path in programs:
        values = samples[name]
        q1, _median, q3 = statistics.quantiles(values, n=4)
        error = statistics.stdev(values) / len(values) ** 0.5
        print(f"| {name} | {len(values)} | {statistics.mean(values):.2f} ± {error:.2f} | {trimmed_mean(values):.2f} | "
              f"{statistics.median(values):.0f} | {q1:.0f}–{q3:.0f} | {statistics.mean(values) / first:.3f}× | "
              f"{trimmed_mean(values) / first_trimmed:.3f}× |")


if __name__ == "__main__":
    main()
