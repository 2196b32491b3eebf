#!/usr/bin/env python3
"""Soak: the real program under Xvfb, its dashboard a hostile stand-in page on
loopback that floods the shell with commands that must all be refused.

Phase "scheme": the page's internals (the invoke scheme, the right key), raw
requests with wrong keys (JSON, Blob, FormData and byte bodies) and malformed
ones, large and deep payloads, from the main frame, a same-origin iframe and
a cross-origin iframe. Phase "page-message": the same page served with
"Content-Security-Policy: connect-src 'self'", which blocks the page's own
requests to the invoke scheme (not the bridge's: its script world is not
under the page's policy); each frame then forces the bridge's fallback with
a header name that fetch rejects, so that its calls go by page message
(reported: the page counts which form each hand-over to the bridge took).

Printed: commands sent, refused (all), executed (0: success answers seen by
any frame, plus changes to the window), the program alive afterwards and
ending with status 0 on a polite close, its memory (PSS and RSS of the
program's own process, PSS of all its processes) at load, after a warm-up
and at the end, and the longest stall of its main loop (a 5 ms timer on
the main loop, loaded with LD_PRELOAD, that records how late it fires).
Exits 1 when any command was executed, any refusal is missing, a call of the
page's did not settle, the page-message phase sent nothing by page message,
or the program did not survive.

Usage: bench/soak/soak.py [--build DIR] [--commands 100000] [--seconds 150]
                          [--phases scheme,page-message]
Run it inside a private network namespace (it uses the loopback dashboard's
fixed port): unshare -n sh -c 'ip link set lo up; bench/soak/soak.py'
"""

import argparse
import json
import os
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import e2e_rig as rig  # noqa: E402

FRAMES = ("main", "same", "cross")
PHASES = ("scheme", "page-message")
CROSS_ORIGIN = f"http://localhost:{rig.LOOPBACK_PORT}"
POLICY = "connect-src 'self'"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Soak dashboard</title></head>
<body><h1>Soak dashboard ({frame})</h1><script src="/flood.js"></script></body></html>
"""


def memory(pid):
    """(PSS KiB of pid, RSS KiB of pid, PSS KiB of pid and its descendants)."""
    def pss(member):
        try:
            with open(f"/proc/{member}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0
    rss = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return pss(pid), rss, sum(pss(member) for member in [pid, *rig.descendants(pid)])


class Soak:
    def __init__(self, args, commands):
        self.args = args
        self.commands = commands
        self.reports = {}
        self.changed = threading.Condition()
        self.go = threading.Event()
        with open(os.path.join(HERE, "flood.js"), "rb") as script:
            self.script = script.read()

    def plan(self, frame, phase):
        phases = self.args.phases
        per_phase = self.args.commands // len(phases)
        share = {"main": per_phase // 2, "same": per_phase // 4, "cross": per_phase // 4}[frame]
        return {
            "commands": self.commands, "count": share,
            "phase": phase, "warmup": self.args.warmup if phase == phases[0] else 0,
            "inflight": self.args.inflight, "seconds": self.args.seconds,
            # Every call settles: one that waits this long counts as a failure.
            "answer_ms": 30000, "wrong_key_ms": 500,
            "large_bytes": 256 * 1024, "depth": 10000,
            "frames": [["same", ""], ["cross", CROSS_ORIGIN]],
            "next": (f"/dashboard?phase={phases[phases.index(phase) + 1]}"
                     if phase != phases[-1] else None),
        }

    def pages(self):
        def query(handler, name, default):
            return urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query).get(
                name, [default])[0]

        def page(handler):
            phase = query(handler, "phase", "") or self.args.phases[0]
            headers = [("Content-Security-Policy", POLICY)] if phase == "page-message" else []
            rig.send_html(handler, PAGE.format(frame=query(handler, "frame", "main")), headers)

        def plan(handler):
            phase = query(handler, "phase", "") or self.args.phases[0]
            body = json.dumps(self.plan(query(handler, "frame", "main"), phase)).encode()
            rig.send_bytes(handler, "application/json", body)

        def script(handler):
            rig.send_bytes(handler, "text/javascript", self.script)

        def report(handler):
            key = (query(handler, "phase", ""), query(handler, "frame", ""))
            with self.changed:
                self.reports[key] = json.loads(query(handler, "data", "{}"))
                self.changed.notify_all()
            rig.send_empty(handler)

        def go(handler):
            self.go.wait(rig.WAIT_SECONDS)
            rig.send_empty(handler)

        return {"/dashboard": page, "/frame": page, "/plan": plan, "/flood.js": script,
                "/report": report, "/warm": rig.send_empty, "/go": go,
                "/finished": rig.send_empty, "/favicon.ico": rig.send_empty}

    def run(self):
        server = rig.LoopbackServer(self.pages())
        session = rig.Session()
        try:
            return self._run(server, session)
        finally:
            session.close()
            server.stop()

    def _run(self, server, session):
        probe_file = os.path.join(session.home.root, "main-loop-probe.txt")
        env = session.home.env(session.xvfb.display)
        env.update({"LD_PRELOAD": self.args.probe, "KESTROVIA_PROBE_FILE": probe_file,
                    "KESTROVIA_PROBE_PROGRAM": os.path.basename(self.args.program)})
        program = rig.Program([self.args.program], env, session.home.root)
        session.programs.append(program)
        window, _ = session.watch.wait_map(program.pid)
        server.wait_request("/plan")
        at_load = memory(program.pid)
        window_before = session.x11.info(window)
        windows_before = session.x11.mapped_windows()

        started = time.monotonic()
        server.wait_request("/warm", timeout=self.args.seconds + rig.WAIT_SECONDS)
        after_warmup = memory(program.pid)
        flood_started = time.monotonic()
        self.go.set()
        expected = {(phase, frame) for phase in self.args.phases for frame in FRAMES}
        with self.changed:
            deadline = time.monotonic() + 2 * self.args.seconds + 4 * rig.WAIT_SECONDS
            while not expected <= self.reports.keys():
                left = deadline - time.monotonic()
                if left <= 0 or program.process.poll() is not None:
                    break
                self.changed.wait(min(left, 1.0))
        flood_seconds = time.monotonic() - flood_started
        alive = program.process.poll() is None
        missing = sorted(expected - self.reports.keys())
        time.sleep(self.args.settle)
        at_end = memory(program.pid) if alive else (0, 0, 0)
        window_after = session.x11.info(window) if alive else None
        windows_after = session.x11.mapped_windows() if alive else []
        with open(probe_file) as probe:
            longest_stall_us, ticks, long_stalls = map(int, probe.read().split())
        status = None
        if alive:
            session.x11.close(window)
            status = program.wait()
        stderr = program.stderr()

        totals = {}
        for key in sorted(self.reports):
            for name, value in self.reports[key]["counts"].items():
                totals[name] = totals.get(name, 0) + value
        sent = totals.get("sent", 0)
        refused = sum(totals.get(name, 0) for name in (
            "refused_by_acl", "refused_as_malformed", "wrong_key_no_answer", "no_answer",
            "other_refusal"))
        window_changed = window_before != window_after or windows_before != windows_after
        executed = totals.get("executed", 0) + (1 if alive and window_changed else 0)
        forms = {"scheme": 0, "message": 0}
        for (phase, _frame), report in self.reports.items():
            if phase == "page-message":
                for form in forms:
                    forms[form] += report.get("forms", {}).get(form, 0)

        mib = lambda kib: kib / 1024  # noqa: E731
        print(f"soak: {os.path.basename(self.args.program)}, {len(self.commands)} plugin commands, "
              f"{self.args.inflight} in flight per frame, frames {', '.join(FRAMES)}")
        print(f"commands sent:      {sent} in {flood_seconds:.1f} s "
              f"(after a warm-up of {self.args.warmup}; {sent / max(flood_seconds, 1e-9):.0f}/s)")
        print(f"commands refused:   {refused} (refused by the access table "
              f"{totals.get('refused_by_acl', 0)}, malformed {totals.get('refused_as_malformed', 0)}, "
              f"wrong key without answer {totals.get('wrong_key_no_answer', 0)}, "
              f"no answer {totals.get('no_answer', 0)}, other {totals.get('other_refusal', 0)})")
        print(f"commands executed:  {executed} (success answers seen by the page "
              f"{totals.get('executed', 0)}; window {'changed' if window_changed else 'unchanged'}; "
              f"wrong key answered {totals.get('wrong_key_answered', 0)})")
        print(f"program alive:      {'yes' if alive else 'NO'}; polite close ended it with status "
              f"{status}")
        print(f"memory, own process PSS / RSS: at load {mib(at_load[0]):.1f} / {mib(at_load[1]):.1f} MiB, "
              f"after warm-up {mib(after_warmup[0]):.1f} / {mib(after_warmup[1]):.1f} MiB, "
              f"at the end {mib(at_end[0]):.1f} / {mib(at_end[1]):.1f} MiB; growth after warm-up "
              f"{mib(at_end[0] - after_warmup[0]):+.1f} / {mib(at_end[1] - after_warmup[1]):+.1f} MiB")
        print(f"memory, all processes PSS: at load {mib(at_load[2]):.1f} MiB, after warm-up "
              f"{mib(after_warmup[2]):.1f} MiB, at the end {mib(at_end[2]):.1f} MiB")
        print(f"main loop: longest stall {longest_stall_us / 1000:.1f} ms over {ticks} ticks of 5 ms "
              f"({long_stalls} stalls over 50 ms)")
        if "page-message" in self.args.phases:
            print(f"page-message form: {'exercised' if forms['message'] > 0 else 'NOT exercised'} "
                  f"(calls handed to the bridge in that phase: {forms['message']} by page "
                  f"message, {forms['scheme']} by the invoke scheme)")
        print(f"wrong-key lines on the program's standard error: "
              f"{stderr.count('failed the invoke key check')}")
        for phase in self.args.phases:
            frames = [self.reports[(phase, frame)] for frame in FRAMES if (phase, frame) in self.reports]
            sent_here = sum(report["counts"]["sent"] for report in frames)
            slowest = max((report.get("flood_ms", 0) for report in frames), default=0) / 1000
            visible = any(report.get("page_message_handler_visible") for report in frames)
            print(f"phase {phase}: {sent_here} commands in {slowest:.1f} s "
                  f"({sent_here / max(slowest, 1e-9):.0f}/s); page-message handler visible to "
                  f"the page: {'yes' if visible else 'no'}")
        for key in sorted(self.reports):
            report = self.reports[key]
            if "failed" in report:
                print(f"frame {key}: the page script failed: {report['failed']}")
            for outcome, example in sorted(report.get("examples", {}).items()):
                if outcome in ("executed", "wrong_key_answered", "other_refusal", "no_answer"):
                    print(f"frame {key}: {outcome}, e.g. {example}")
        if missing:
            print(f"no report from: {missing}")

        ok = (alive and status == 0 and not missing and executed == 0 and sent > 0
              and refused == sent and totals.get("wrong_key_answered", 0) == 0
              and totals.get("no_answer", 0) == 0
              and ("page-message" not in self.args.phases or forms["message"] > 0))
        if not ok:
            print("soak: FAILED")
            print("program's standard error (last lines):")
            print("\n".join(rig.own_stderr_lines(stderr)[-20:]))
        return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    build = os.path.join(HERE, "..", "..", "build")
    parser.add_argument("--build", default=build, help="the build folder (default: build)")
    parser.add_argument("--commands", type=int, default=100000, help="commands in all")
    parser.add_argument("--warmup", type=int, default=2000,
                        help="commands before the start figures are taken")
    parser.add_argument("--seconds", type=float, default=150,
                        help="longest flood per phase and frame")
    parser.add_argument("--inflight", type=int, default=32, help="requests in flight per frame")
    parser.add_argument("--phases", default=",".join(PHASES),
                        help="the page variants in order (default: scheme,page-message)")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds between the last answer and the end figures")
    args = parser.parse_args()
    args.phases = args.phases.split(",")
    if not args.phases or any(phase not in PHASES for phase in args.phases):
        parser.error(f"--phases: a list of {', '.join(PHASES)}")
    args.program = os.environ.get("KESTROVIA_E2E_LOOPBACK") or os.path.join(
        args.build, "kestrovia-desktop-loopback")
    args.probe = os.environ.get("KESTROVIA_SOAK_PROBE") or os.path.join(
        args.build, "bench", "libmain_loop_probe.so")
    catalogue = os.environ.get("KESTROVIA_SOAK_CATALOGUE") or os.path.join(
        args.build, "bench", "catalogue_commands")
    os.environ.setdefault("KESTROVIA_E2E_X11_TOOL", os.path.join(
        args.build, "tests", "e2e", "x11_window_tool"))
    commands = subprocess.run([catalogue], capture_output=True, text=True,
                              check=True).stdout.split()
    return Soak(args, commands).run()


if __name__ == "__main__":
    sys.exit(main())
