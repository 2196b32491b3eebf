#!/usr/bin/env python3
"""The invoke bridge from the page, in the real program, against the engine's
floor and against an earlier build of the program, under Xvfb.

This machine's speed drifts by a factor of two within a minute (it is shared),
so the subjects are not run one after another: all of them are started, each
on an Xvfb of its own, and then take rounds in turn, a fresh order each round,
while the others wait idle. Each round's figures are compared with the floor's
of the same round, a second or so apart.

Each subject loads the same loopback page (cross-origin isolated, so that the
page's clock has 20 us steps). After 5,500 uncounted calls (500 one after
another, then 1,000 in flight five times) it takes --rounds turns, each of:
  latency     500 refused commands one after another
              (plugin:window|start_dragging): the round trip of each;
  throughput  1,000 calls in flight, three times: calls per second.
Printed: median and p99 round trip over all turns, the median throughput, and
the median of the per-round ratios to the floor.

Then, for the programs only, one at a time, the program's memory (RSS of the
program's own process, and PSS summed over it and the engine's processes):
  baseline    after the turns, 2 s settled;
  refused     after 100,000 more refused commands (1,000 in flight at a time);
  wrong key   after 1,000 POSTs of 1 MiB with a wrong key (100 in flight at a
              time; each waits at most 10 s, since an unfinished request never
              settles).
The floor (bench/bare_scheme.cpp) is a bare web view whose custom scheme
answers every POST at once: the page sends it the same fetch that the bridge
script sends.

Usage: bench/bridge/compare.py [--build DIR] [--before DIR] [--rounds 60] [--seed N]
  --before  build folder of the earlier program (its
            kestrovia-desktop-loopback); left out when not given.
Run it inside a private network namespace (the loopback port is fixed):
  unshare -n sh -c 'ip link set lo up; bench/bridge/compare.py'
"""

import argparse
import importlib.util
import itertools
import json
import os
import random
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

# The page asks the server what to do next (/turn, answered when it is the
# subject's turn) and reports each turn's figures with its next request.
BENCH_PAGE = """<!doctype html><meta charset="utf-8"><title>bridge bench</title>
<script>
const subject = SUBJECT;
const internals = window.__KESTROVIA_INTERNALS__;
const init = {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',
  'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': 'x'.repeat(20)}};
const target = 'kestrovia-ipc://localhost/plugin%3Awindow%7Cstart_dragging';
// The refused command through the bridge, or the same fetch on the floor.
const call = internals
  ? () => internals.invoke('plugin:window|start_dragging').then(() => 'ok', (e) => e)
  : () => fetch(target, init).then((r) => r.text()).then(JSON.parse);
const inFlight = async (count) => { const calls = []; for (let i = 0; i < count; i++) calls.push(call()); return Promise.all(calls); };
const wrongKey = new Uint8Array(1 << 20);
const wrongKeyPost = () => Promise.race([
  fetch(target, {method: 'POST', body: wrongKey, headers: {'Content-Type': 'application/octet-stream',
    'Kestrovia-Callback': '1', 'Kestrovia-Error': '2', 'Kestrovia-Invoke-Key': 'wrongwrongwrongwrong'}})
    .then(() => 'answered', () => 'failed'),
  new Promise((resolve) => setTimeout(() => resolve('pending'), 10000))]);
const turns = {
  async latency() {
    const times = [];
    let answer;
    for (let i = 0; i < 500; i++) {
      const start = performance.now();
      answer = await call();
      times.push(performance.now() - start);
    }
    return {times, answer: String(answer), isolated: crossOriginIsolated};
  },
  async throughput() {
    const start = performance.now();
    for (let i = 0; i < 3; i++) await inFlight(1000);
    return {rate: 3000 / ((performance.now() - start) / 1000)};
  },
  async refused() {
    for (let i = 0; i < 100; i++) await inFlight(1000);
    return {};
  },
  async wrongkey() {
    const outcomes = [];
    for (let i = 0; i < 10; i++) {
      const posts = [];
      for (let j = 0; j < 100; j++) posts.push(wrongKeyPost());
      outcomes.push(...await Promise.all(posts));
    }
    return {outcomes: [...new Set(outcomes)]};
  },
};
(async () => {
  // Uncounted: until the engine has compiled what the calls run.
  for (let i = 0; i < 500; i++) await call();
  for (let i = 0; i < 5; i++) await inFlight(1000);
  let report = {};
  for (;;) {
    const response = await fetch('/turn?subject=' + subject, {method: 'POST', body: JSON.stringify(report)});
    const kind = await response.text();
    if (kind === 'stop') return;
    report = await turns[kind]();
  }
})();
</script>"""


def memory(pid):
    """(RSS of `pid` in KiB, PSS of it and its descendants in KiB)."""
    rss = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return rss, startup.pss_kib([pid, *rig.descendants(pid)])[0]


class Turns:
    """Hands out turns: a subject's /turn request is answered with the kind
    of its next turn, and its next /turn brings that turn's report."""

    def __init__(self):
        self.changed = threading.Condition()
        self.waiting = {}   # subject: the report its /turn brought, until answered
        self.granted = {}   # subject: the kind of turn to answer with

    def page(self, handler):
        subject = int(handler.path.split("subject=", 1)[1])
        length = int(handler.headers.get("Content-Length", 0))
        report = json.loads(handler.rfile.read(length) or b"{}")
        with self.changed:
            self.waiting[subject] = report
            self.changed.notify_all()
            self.changed.wait_for(lambda: subject in self.granted)
            kind = self.granted.pop(subject)
        rig.send_bytes(handler, "text/plain", kind.encode())

    def take(self, subject, timeout):
        """The report of the turn `subject` was last given, once it asks again."""
        with self.changed:
            if not self.changed.wait_for(lambda: subject in self.waiting, timeout):
                raise AssertionError(f"subject {subject} did not ask for a turn within {timeout} s")
            return self.waiting.pop(subject)

    def grant(self, subject, kind):
        with self.changed:
            self.granted[subject] = kind
            self.changed.notify_all()

    def run(self, subject, kind, timeout=600):
        """Gives `subject` a turn of `kind` and returns its report."""
        self.grant(subject, kind)
        return self.take(subject, timeout)


class Subject:
    """One program on an Xvfb and a home of its own."""

    def __init__(self, name, argv, tool):
        self.name = name
        self.xvfb = rig.Xvfb()
        self.home = rig.Home()
        self.env = self.home.env(self.xvfb.display)
        self.tool = tool
        self.watch = rig.WindowWatch(tool, self.env)
        self.program = rig.Program(argv, self.env, self.home.root)
        self.window, _ = self.watch.wait_map(self.program.pid)

    def close(self):
        try:
            rig.X11(self.tool, self.env).close(self.window)
            self.program.wait(60)
        finally:
            self.program.stop()
            self.watch.stop()
            self.xvfb.stop()
            self.home.remove()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--before", default=None)
    parser.add_argument("--rounds", type=int, default=60)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tests", "e2e", "x11_window_tool")
    configs = [("program", [os.path.join(args.build, "kestrovia-desktop-loopback")], True)]
    if args.before:
        configs.append(("before", [os.path.join(args.before, "kestrovia-desktop-loopback")], True))
    configs.append(("floor", [os.path.join(args.build, "bench", "bare_scheme")], False))
    order = random.Random(args.seed)

    turns = Turns()
    # Each page load is the next subject: they are started one at a time.
    loads = itertools.count()

    def dashboard(handler):
        subject = next(loads)
        rig.send_html(handler, BENCH_PAGE.replace("SUBJECT", str(subject)), [
            ("Cross-Origin-Opener-Policy", "same-origin"),
            ("Cross-Origin-Embedder-Policy", "require-corp")])

    pages = {"/dashboard": dashboard, "/turn": turns.page, "/favicon.ico": rig.send_empty}
    subjects = []
    latency = {name: [] for name, _, _ in configs}
    rates = {name: [] for name, _, _ in configs}
    ratios = {name: [] for name, _, _ in configs}
    memories = {}
    answers = {}
    with rig.LoopbackServer(pages):
        try:
            for name, argv, _ in configs:
                subjects.append(Subject(name, argv, tool))
                turns.take(len(subjects) - 1, 300)
            indices = list(range(len(configs)))
            for round_ in range(args.rounds):
                order.shuffle(indices)
                rate_of = {}
                for index in indices:
                    name = configs[index][0]
                    timed = turns.run(index, "latency")
                    latency[name].extend(timed["times"])
                    answers[name] = (timed["answer"], timed["isolated"])
                    rate_of[name] = turns.run(index, "throughput")["rate"]
                    rates[name].append(rate_of[name])
                for name in rate_of:
                    ratios[name].append(rate_of[name] / rate_of["floor"])
                print(f"round {round_ + 1}: " + ", ".join(
                    f"{name} {rate_of[name]:.0f}/s" for name, _, _ in configs), flush=True)
            for index, (name, _, with_memory) in enumerate(configs):
                if not with_memory:
                    continue
                pid = subjects[index].program.pid
                time.sleep(2)
                figures = {"baseline": memory(pid)}
                for kind in ("refused", "wrongkey"):
                    report = turns.run(index, kind)
                    time.sleep(2)
                    figures[kind] = memory(pid)
                    if kind == "wrongkey":
                        figures["outcomes"] = report["outcomes"]
                memories[name] = figures
            for index in range(len(configs)):
                turns.grant(index, "stop")
        finally:
            for subject in subjects:
                subject.close()

    print()
    for name, (answer, isolated) in answers.items():
        print(f"{name}: answer {answer!r}, cross-origin isolated {isolated}")
    print()
    print(f"{'':8} {'median ms':>10} {'p99 ms':>8} {'calls/s':>9} {'x floor':>8}")
    for name, _, _ in configs:
        times = latency[name]
        print(f"{name:8} {statistics.median(times):10.3f} {percentile(times, 0.99):8.3f} "
              f"{statistics.median(rates[name]):9.0f} {statistics.median(ratios[name]):8.2f}")
    print(f"(x floor: the median over {args.rounds} rounds of each round's ratio)")
    print()
    print(f"{'':8} {'growth after 100,000 refused':>30} {'after 1,000 wrong-key 1 MiB':>30}")
    for name, figures in memories.items():
        base_rss, base_pss = figures["baseline"]
        cells = []
        for kind in ("refused", "wrongkey"):
            rss, pss = figures[kind]
            cells.append(f"RSS {(rss - base_rss) / 1024:+7.1f} PSS {(pss - base_pss) / 1024:+7.1f} MiB")
        print(f"{name:8} {cells[0]:>30} {cells[1]:>30}  wrong-key posts: {figures['outcomes']}")


if __name__ == "__main__":
    main()
