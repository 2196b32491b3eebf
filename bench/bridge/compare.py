#!/usr/bin/env python3
"""The invoke bridge from the page, in the real program, against the engine's
floor and against an earlier build of the program, under Xvfb.

Each run loads a loopback page (cross-origin isolated, so that the page's
clock has 20 us steps) that measures, after 500 uncounted calls:
  latency     10,000 refused commands one after another
              (plugin:window|start_dragging): median and p99 round trip;
  throughput  5 rounds of 1,000 calls in flight: calls per second, median;
and, for the programs only, the program's memory (RSS of the program's own
process, and PSS summed over it and the engine's processes):
  baseline    after the calls above, 2 s settled;
  refused     after 100,000 more refused commands (1,000 in flight at a time);
  wrong key   after 1,000 POSTs of 1 MiB with a wrong key (100 in flight at a
              time; each waits at most 10 s, since an unfinished request never
              settles).
The floor (bench/bare_scheme.cpp) is a bare web view whose custom scheme
answers every POST at once: the page sends it the same fetch that the bridge
script sends. Runs alternate program, earlier program, floor.

Usage: bench/bridge/compare.py [--build DIR] [--before DIR] [--runs 3]
  --before  build folder of the earlier program (its
            kestrovia-desktop-loopback); left out when not given.
"""

import argparse
import importlib.util
import json
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import e2e_rig as rig  # noqa: E402

# The start-up comparison's measure of the whole program's memory.
_spec = importlib.util.spec_from_file_location(
    "startup_compare", os.path.join(HERE, "..", "startup", "compare.py"))
startup = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(startup)

BENCH_PAGE = """<!doctype html><meta charset="utf-8"><title>bridge bench</title>
<script>
const internals = window.__KESTROVIA_INTERNALS__;
const init = {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',
  'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': 'x'.repeat(20)}};
const target = 'kestrovia-ipc://localhost/plugin%3Awindow%7Cstart_dragging';
// The refused command through the bridge, or the same fetch on the floor.
const call = internals
  ? () => internals.invoke('plugin:window|start_dragging').then(() => 'ok', (e) => e)
  : () => fetch(target, init).then((r) => r.text()).then(JSON.parse);
const phase = (name, data) => fetch('/phase?name=' + name, {method: 'POST', body: JSON.stringify(data || {})});
const inFlight = async (count) => { const calls = []; for (let i = 0; i < count; i++) calls.push(call()); return Promise.all(calls); };
const wrongKey = new Uint8Array(1 << 20);
const wrongKeyPost = () => Promise.race([
  fetch(target, {method: 'POST', body: wrongKey, headers: {'Content-Type': 'application/octet-stream',
    'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': 'wrongwrongwrongwrong'}})
    .then(() => 'answered', () => 'failed'),
  new Promise((resolve) => setTimeout(() => resolve('pending'), 10000))]);
(async () => {
  for (let i = 0; i < 500; i++) await call();
  const times = [];
  let answer;
  for (let i = 0; i < 10000; i++) {
    const start = performance.now();
    answer = await call();
    times.push(performance.now() - start);
  }
  const rates = [];
  for (let round = 0; round < 5; round++) {
    const start = performance.now();
    await inFlight(1000);
    rates.push(1000 / ((performance.now() - start) / 1000));
  }
  await phase('timed', {times, rates, answer: String(answer), isolated: crossOriginIsolated});
  if (!internals) return;
  for (let i = 0; i < 100; i++) await inFlight(1000);
  await phase('refused');
  const outcomes = [];
  for (let i = 0; i < 10; i++) {
    const posts = [];
    for (let j = 0; j < 100; j++) posts.push(wrongKeyPost());
    outcomes.push(...await Promise.all(posts));
  }
  await phase('wrongkey', {outcomes: [...new Set(outcomes)]});
})();
</script>"""


def memory(pid):
    """(RSS of `pid` in KiB, PSS of it and its descendants in KiB)."""
    rss = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return rss, startup.pss_kib(pid)[0]


class Phases:
    """The page's phase reports; each is answered once the memory is taken."""

    def __init__(self):
        self.seen = {}
        self.changed = threading.Condition()
        self.pid = None

    def page(self, handler):
        length = int(handler.headers.get("Content-Length", 0))
        data = json.loads(handler.rfile.read(length) or b"{}")
        name = handler.path.split("name=", 1)[1]
        time.sleep(2)
        data["memory"] = memory(self.pid)
        with self.changed:
            self.seen[name] = data
            self.changed.notify_all()
        handler.send_response(204)
        handler.end_headers()

    def wait(self, name, timeout):
        with self.changed:
            if not self.changed.wait_for(lambda: name in self.seen, timeout):
                raise AssertionError(f"no {name} phase within {timeout} s")
            return self.seen[name]


def one_run(argv, tool, server, phases, with_memory):
    xvfb = rig.Xvfb()
    home = rig.Home()
    env = home.env(xvfb.display)
    watch = rig.WindowWatch(tool, env)
    program = None
    try:
        phases.seen = {}
        phases.pid = None
        program = rig.Program(argv, env, home.root)
        phases.pid = program.pid
        window, _ = watch.wait_map(program.pid)
        timed = phases.wait("timed", 300)
        result = {"timed": timed}
        if with_memory:
            result["refused"] = phases.wait("refused", 600)
            result["wrongkey"] = phases.wait("wrongkey", 600)
        rig.X11(tool, env).close(window)
        program.wait(60)
        return result
    finally:
        if program is not None:
            program.stop()
        watch.stop()
        xvfb.stop()
        home.remove()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--before", default=None)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tests", "e2e", "x11_window_tool")
    configs = [("program", [os.path.join(args.build, "kestrovia-desktop-loopback")], True)]
    if args.before:
        configs.append(("before", [os.path.join(args.before, "kestrovia-desktop-loopback")], True))
    configs.append(("floor", [os.path.join(args.build, "bench", "bare_scheme")], False))

    phases = Phases()
    pages = {"/dashboard": lambda h: rig.send_html(h, BENCH_PAGE, [
        ("Cross-Origin-Opener-Policy", "same-origin"),
        ("Cross-Origin-Embedder-Policy", "require-corp")]),
        "/phase": phases.page, "/favicon.ico": rig.send_empty}
    results = {name: [] for name, _, _ in configs}
    with rig.LoopbackServer(pages) as server:
        for run in range(args.runs):
            for name, argv, with_memory in configs:
                result = one_run(argv, tool, server, phases, with_memory and run == 0)
                results[name].append(result)
                timed = result["timed"]
                print(f"run {run + 1} {name}: median "
                      f"{statistics.median(timed['times']):.3f} ms, "
                      f"{statistics.median(timed['rates']):.0f} calls/s, "
                      f"answer {timed['answer']!r}, isolated {timed['isolated']}", flush=True)

    print()
    floor_rate = statistics.median(
        statistics.median(r["timed"]["rates"]) for r in results["floor"])
    print(f"{'':8} {'median ms':>10} {'p99 ms':>8} {'calls/s':>9} {'x floor':>8}")
    for name, _, _ in configs:
        times = [t for r in results[name] for t in r["timed"]["times"]]
        rate = statistics.median(statistics.median(r["timed"]["rates"]) for r in results[name])
        print(f"{name:8} {statistics.median(times):10.3f} {percentile(times, 0.99):8.3f} "
              f"{rate:9.0f} {rate / floor_rate:8.2f}")
    print()
    print(f"{'':8} {'growth after 100,000 refused':>30} {'after 1,000 wrong-key 1 MiB':>30}")
    for name, _, with_memory in configs:
        if not with_memory:
            continue
        first = results[name][0]
        base_rss, base_pss = first["timed"]["memory"]
        cells = []
        for phase in ("refused", "wrongkey"):
            rss, pss = first[phase]["memory"]
            cells.append(f"RSS {(rss - base_rss) / 1024:+7.1f} PSS {(pss - base_pss) / 1024:+7.1f} MiB")
        print(f"{name:8} {cells[0]:>30} {cells[1]:>30}  wrong-key posts: "
              f"{first['wrongkey']['outcomes']}")


if __name__ == "__main__":
    main()
