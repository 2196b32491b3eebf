#!/usr/bin/env python3
"""Start-up and memory of the program against a bare GTK window with one
WebKitGTK web view (bench/bare_window.cpp), both showing the same loopback
page, under Xvfb.

For each run, from just before the process is started:
  mapped  the MapNotify of its first top-level window (the X event, seen by
          x11_window_tool watch on the root window, stamped on receipt);
  loaded  the page's load event (the page requests /beacon from the rig's
          server in its load handler; the server stamps the request);
  memory  PSS summed over the process and all its descendants (the engine's
          processes), from /proc/<pid>/smaps_rollup, --settle seconds after
          the load beacon.
Runs alternate program, bare, program, bare, ... each with a fresh Xvfb and a
fresh home, after --warmup uncounted pairs. Medians and ratios are printed.

Usage: bench/startup/compare.py [--build DIR] [--runs 9]
"""

import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import e2e_rig as rig  # noqa: E402


def pss_kib(pid):
    """PSS of `pid` and its descendants in KiB, and how many processes."""
    total = 0
    processes = 0
    for member in [pid, *rig.descendants(pid)]:
        try:
            with open(f"/proc/{member}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        processes += 1
                        break
        except OSError:
            continue  # ended meanwhile
    return total, processes


def one_run(argv, tool, server, settle):
    xvfb = rig.Xvfb()
    home = rig.Home()
    env = home.env(xvfb.display)
    watch = rig.WindowWatch(tool, env)
    program = None
    try:
        after = len(server.requests)
        program = rig.Program(argv, env, home.root)
        window, mapped_ns = watch.wait_map(program.pid)
        _, (loaded_ns, _, _, _) = server.wait_request("/beacon", after=after)
        time.sleep(settle)
        memory, processes = pss_kib(program.pid)
        rig.X11(tool, env).close(window)
        status = program.wait()
        if status != 0:
            raise RuntimeError(f"{argv[0]} ended with {status}: {program.stderr()}")
        return {"mapped_ms": (mapped_ns - program.started_ns) / 1e6,
                "loaded_ms": (loaded_ns - program.started_ns) / 1e6,
                "pss_mib": memory / 1024, "processes": processes}
    finally:
        if program is not None:
            program.stop()
        watch.stop()
        xvfb.stop()
        home.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"),
                        help="build directory holding the programs (default: build/)")
    parser.add_argument("--runs", type=int, default=9, help="counted runs of each (default 9)")
    parser.add_argument("--warmup", type=int, default=1, help="uncounted pairs first (default 1)")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the load beacon before memory is read (default 1)")
    parser.add_argument("--program", help="default: <build>/kestrovia-desktop-loopback")
    parser.add_argument("--bare", help="default: <build>/bench/bare_window")
    parser.add_argument("--json", help="also write every run's figures to this file")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    program = args.program or os.path.join(build, "kestrovia-desktop-loopback")
    bare = args.bare or os.path.join(build, "bench", "bare_window")
    tool = os.path.join(build, "tests", "e2e", "x11_window_tool")
    for path in (program, bare, tool):
        if not os.access(path, os.X_OK):
            sys.exit(f"missing {path}: build it first (cmake --build {build})")

    subjects = {"program": [program], "bare": [bare]}
    results = {name: [] for name in subjects}
    with rig.LoopbackServer(rig.beacon_pages()) as server:
        for index in range(args.warmup + args.runs):
            counted = index >= args.warmup
            for name, argv in subjects.items():
                figures = one_run(argv, tool, server, args.settle)
                if counted:
                    results[name].append(figures)
                label = f"run {index - args.warmup + 1:2}" if counted else f"warm-up {index + 1}"
                print(f"{label} {name:8} mapped {figures['mapped_ms']:7.1f} ms  loaded "
                      f"{figures['loaded_ms']:7.1f} ms  PSS {figures['pss_mib']:6.1f} MiB "
                      f"({figures['processes']} processes)", flush=True)

    print(f"\nmedians of {args.runs} runs each (interleaved), memory {args.settle:g} s after load:")
    print(f"{'':10}{'program':>12}{'bare':>12}{'ratio':>9}")
    verdict = True
    for key, unit in (("mapped_ms", "ms"), ("loaded_ms", "ms"), ("pss_mib", "MiB")):
        ours = statistics.median(r[key] for r in results["program"])
        floor = statistics.median(r[key] for r in results["bare"])
        ratio = ours / floor
        verdict &= ratio <= 1.05
        print(f"{key.split('_')[0]:10}{ours:9.1f} {unit:3}{floor:9.1f} {unit:3}{ratio:8.3f}")
    print("within 5 % of the bare window on all three" if verdict
          else "NOT within 5 % of the bare window on all three")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
