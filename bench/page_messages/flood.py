#!/usr/bin/env python3
"""Page messages in a flood: the real program under Xvfb, its dashboard a
loopback page whose bridge has fallen back to page messages (a header name
that fetch rejects makes its first post fail), sending refused commands.

Scenarios, one after another in the same page:
  turn    300 calls with a 1 MiB payload, all made in one turn of the page's
          code;
  stream  1 MiB calls for --seconds, up to 1,000 unanswered at a time;
  small   small calls ({}) for --seconds, up to 1,000 unanswered at a time;
  close   the 1 MiB stream again; once its first answers have come back,
          the window is closed politely (WM_DELETE_WINDOW) and the time
          until the program has ended is taken.
For each: the window's longest wait for an answer to a window manager's ping
(_NET_WM_PING every 10 ms, one at a time), the program's own peak RSS over its
level just before (VmHWM after clear_refs), refused calls per second, and
whether every call settled as a refusal.

Several programs (--program, repeatable; the first is this build's) take
--rounds rounds in turn, a fresh random order each round, each run on an Xvfb
and home of its own. Printed: each run's figures, then the median of each
figure per program.

Usage: bench/page_messages/flood.py [--build DIR] [--program PATH]... [--rounds 3]
                                    [--seconds 20]
Run it inside a private network namespace (the loopback port is fixed):
  unshare -n sh -c 'ip link set lo up; bench/page_messages/flood.py'
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import e2e_rig as rig  # noqa: E402

SCENARIOS = ("turn", "stream", "small", "close")

PAGE = """<!doctype html><meta charset="utf-8"><title>page-message flood</title>
<script>
const internals = window.__KESTROVIA_INTERNALS__;
const seconds = SECONDS;
const post = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
const big = 'x'.repeat(1000000);
function tally() { return {calls: 0, refused: 0, other: 0, examples: []}; }
function count(t, promise) {
  t.calls++;
  return promise.then((v) => { t.other++; t.examples.push('ok ' + JSON.stringify(v).slice(0, 80)); },
    (e) => { if (String(e).endsWith('not allowed by ACL')) t.refused++;
             else { t.other++; if (t.examples.length < 3) t.examples.push(String(e).slice(0, 200)); } });
}
// Calls for `ms`, up to `limit` unanswered, then waits for all of them;
// `answered` runs once three have been answered.
async function stream(t, payload, ms, limit, answered = () => {}) {
  const end = performance.now() + ms;
  const pending = new Set();
  let settled = 0;
  while (performance.now() < end) {
    while (pending.size < limit && performance.now() < end) {
      const call = count(t, internals.invoke('x', payload)).then(() => {
        pending.delete(call);
        if (++settled === 3) answered();
      });
      pending.add(call);
    }
    await Promise.race(pending);
  }
  await Promise.all(pending);
}
const scenarios = {
  turn: async (t) => { const calls = []; for (let i = 0; i < 300; i++) calls.push(count(t, internals.invoke('x', {text: big}))); await Promise.all(calls); },
  stream: (t) => stream(t, {text: big}, seconds * 1000, 1000),
  small: (t) => stream(t, {}, seconds * 1000, 1000),
  close: (t) => stream(t, {text: big}, 60000, 1000, () => fetch('/flooding')),
};
(async () => {
  const fallback = await internals.invoke('x', {}, {headers: {'bad name': '1'}}).then(() => 'ok', String);
  for (const name of SCENARIOS) {
    await fetch('/begin?scenario=' + name);
    const t = tally();
    const started = performance.now();
    await scenarios[name](t);
    t.ms = performance.now() - started;
    t.fallback = fallback;
    await post('/end?scenario=' + name, t);
  }
})();
</script>"""


def own_rss(pid):
    """(VmRSS, VmHWM) of the process, KiB."""
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                figures[name] = int(value.split()[0])
    return figures["VmRSS"], figures["VmHWM"]


class Run:
    """One program, one page, the scenarios in order."""

    def __init__(self, program, seconds, scenarios):
        self.program_path = program
        self.seconds = seconds
        self.scenarios = scenarios
        self.changed = threading.Condition()
        self.begun = None      # scenario the page asked to begin
        self.ready = threading.Event()
        self.ended = {}
        self.figures = {}

    def pages(self):
        def page(handler):
            rig.send_html(handler, PAGE.replace("SECONDS", str(self.seconds))
                          .replace("SCENARIOS", json.dumps(self.scenarios)))

        def scenario_of(handler):
            return urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)["scenario"][0]

        def begin(handler):
            with self.changed:
                self.ready.clear()
                self.begun = scenario_of(handler)
                self.changed.notify_all()
            self.ready.wait(rig.WAIT_SECONDS)
            rig.send_empty(handler)

        def end(handler):
            length = int(handler.headers.get("Content-Length", 0))
            value = json.loads(handler.rfile.read(length))
            with self.changed:
                self.ended[scenario_of(handler)] = value
                self.changed.notify_all()
            rig.send_empty(handler)

        return {"/dashboard": page, "/begin": begin, "/end": end, "/flooding": rig.send_empty,
                "/favicon.ico": rig.send_empty}

    def wait(self, predicate, timeout):
        with self.changed:
            return self.changed.wait_for(predicate, timeout)

    def run(self):
        server = rig.LoopbackServer(self.pages())
        session = rig.Session()
        try:
            self._run(server, session)
        finally:
            session.close()
            server.stop()
        return self.figures

    def _run(self, server, session):
        program = session.start([self.program_path])
        window, _ = session.watch.wait_map(program.pid)
        # Long enough for the slowest build seen (minutes frozen per scenario).
        limit = 10 * self.seconds + 600
        for name in self.scenarios:
            if not self.wait(lambda: self.begun == name or program.process.poll() is not None,
                             limit):
                raise AssertionError(f"the page did not begin {name}")
            if program.process.poll() is not None:
                raise AssertionError(f"the program ended before {name}: {program.stderr()[-2000:]}")
            before, _ = own_rss(program.pid)
            with open(f"/proc/{program.pid}/clear_refs", "w") as clear:
                clear.write("5")  # resets VmHWM to the present RSS
            ping = subprocess.Popen([session.x11.tool, "ping", hex(window), "10"], env=session.env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            started = time.monotonic()
            self.ready.set()
            closed_in = None
            if name == "close":
                server.wait_request("/flooding", timeout=limit)
                # The window goes with the close: a ping left unanswered then
                # is not a wait.
                ping.stdin.close()
                longest_us, answered = map(int, ping.stdout.read().split())
                close_sent = time.monotonic()
                session.x11.close(window)
                status = program.wait(limit)
                closed_in = time.monotonic() - close_sent
                result = {"status": status}
            else:
                if not self.wait(lambda: name in self.ended, limit):
                    raise AssertionError(f"the page did not end {name}")
                result = self.ended[name]
            elapsed = time.monotonic() - started
            peak = own_rss(program.pid)[1] if name != "close" else None
            if name != "close":
                ping.stdin.close()
                longest_us, answered = map(int, ping.stdout.read().split())
            ping.wait(rig.WAIT_SECONDS)
            figures = {"longest ping wait ms": longest_us / 1000, "pings": answered}
            if name == "close":
                figures.update({"closed in s": closed_in, "exit status": result["status"]})
            else:
                figures.update({
                    "peak RSS over before MiB": (peak - before) / 1024,
                    "refused/s": result["refused"] / max(result["ms"] / 1000, 1e-9),
                    "calls": result["calls"],
                    "all refused": result["refused"] == result["calls"],
                    "seconds": elapsed,
                })
                if result["examples"]:
                    figures["examples"] = result["examples"]
            self.figures[name] = figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--program", action="append", default=[],
                        help="a program to run (repeatable); default: the build's loopback program")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--scenarios", default=",".join(SCENARIOS),
                        help="which scenarios, in order (default: all, 'close' last)")
    args = parser.parse_args()
    scenarios = args.scenarios.split(",")
    if any(name not in SCENARIOS for name in scenarios) or "close" in scenarios[:-1]:
        parser.error(f"--scenarios: some of {', '.join(SCENARIOS)}, 'close' only last")
    programs = args.program or [os.path.join(args.build, "kestrovia-desktop-loopback")]
    os.environ.setdefault("KESTROVIA_E2E_X11_TOOL", os.path.join(
        args.build, "tests", "e2e", "x11_window_tool"))
    shuffle = random.Random(args.seed)
    results = {program: [] for program in programs}
    for round_number in range(args.rounds):
        order = programs[:]
        shuffle.shuffle(order)
        for program in order:
            figures = Run(program, args.seconds, scenarios).run()
            results[program].append(figures)
            print(f"round {round_number + 1}, {program}:", flush=True)
            for name, values in figures.items():
                print(f"  {name}: " + ", ".join(
                    f"{key} {value:.1f}" if isinstance(value, float) else f"{key} {value}"
                    for key, value in values.items()), flush=True)
    print("medians:")
    for program, runs in results.items():
        print(f"  {program}")
        for name in scenarios:
            keys = [key for key, value in runs[0][name].items() if isinstance(value, (int, float))
                    and not isinstance(value, bool)]
            print(f"    {name}: " + ", ".join(
                f"{key} {statistics.median(run[name][key] for run in runs):.1f}" for key in keys))
    return 0


if __name__ == "__main__":
    sys.exit(main())
