#!/usr/bin/env python3
"""Start-up and memory of the program against two others showing the same
loopback page under Xvfb: the floor (bench/bare_window.cpp: one GTK window
with one WebKitGTK web view, made the way the program makes its own, without
the program's own work) and Chromium's app window (`chromium --app=...`).

The page is about as heavy as a small dashboard: HTML, ~30 KB of CSS and a
~100 KB script that builds part of the page at load.

For each run, from just before the process is started:
  mapped  the MapNotify of its first top-level window (the X event, seen by
          x11_window_tool watch on the root window, stamped on receipt);
  loaded  the page's load event (the page requests /beacon from the rig's
          server in its load handler; the server stamps the request);
  memory  PSS summed over the process and all its descendants (the engine's
          processes), from /proc/<pid>/smaps_rollup, --settle seconds after
          the load beacon.
Each run has a fresh Xvfb and a fresh home (so an empty profile); the next
starts only once every process of the previous one is gone. Each round runs
the subjects in a fresh random order, after --warmup uncounted rounds.
Printed: min, median and max of each figure, and the ratios of the medians.

Usage: bench/startup/compare.py [--build DIR] [--runs 9] [--seed N]
Run it inside a private network namespace (the loopback port is fixed):
  unshare -n sh -c 'ip link set lo up; bench/startup/compare.py'
"""

import argparse
import json
import os
import random
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import e2e_rig as rig  # noqa: E402

ADDRESS = f"http://127.0.0.1:{rig.LOOPBACK_PORT}/dashboard"


def dashboard_pages():
    """The page, its style sheet and its script, made the same way every time."""
    css = "".join(
        f".panel-{i} {{ display: grid; grid-template-columns: repeat({i % 5 + 1}, 1fr); "
        f"margin: {i % 7}px; padding: {i % 11}px; color: #{(i * 2654435761) % 0xFFFFFF:06x}; "
        f"border: 1px solid #ccc; border-radius: {i % 4}px; }}\n"
        f".panel-{i} > .cell:hover {{ background: rgba({i % 255}, 90, 160, 0.2); }}\n"
        for i in range(135))
    functions = "".join(
        f"function widget{i}(root, data) {{\n"
        f"  const box = document.createElement('div');\n"
        f"  box.className = 'panel-{i % 135}';\n"
        f"  const total = data.reduce((sum, row) => sum + row.value * {i % 13 + 1}, 0);\n"
        f"  for (const row of data.slice(0, {i % 4 + 1})) {{\n"
        f"    const cell = document.createElement('span');\n"
        f"    cell.className = 'cell';\n"
        f"    cell.textContent = row.name + ': ' + (row.value / total * 100).toFixed(1) + ' %';\n"
        f"    box.appendChild(cell);\n"
        f"  }}\n"
        f"  root.appendChild(box);\n"
        f"  return total;\n"
        f"}}\n"
        for i in range(215))
    script = (functions +
              "const rows = Array.from({length: 50}, (_, i) => ({name: 'line ' + i, value: i + 1}));\n"
              "const widgets = [" + ", ".join(f"widget{i}" for i in range(215)) + "];\n"
              "addEventListener('DOMContentLoaded', () => {\n"
              "  const root = document.getElementById('root');\n"
              "  widgets.forEach((widget) => widget(root, rows));\n"
              "});\n"
              "addEventListener('load', () => { new Image().src = '/beacon?event=load&t=' + Date.now(); });\n")
    html = ("<!doctype html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
            "<title>Dashboard</title><link rel=\"stylesheet\" href=\"/app.css\">"
            "<script src=\"/app.js\" defer></script></head>\n<body><header><h1>Dashboard</h1>"
            "<nav>" + "".join(f"<a href=\"#s{i}\">Bereich {i}</a> " for i in range(20)) +
            "</nav></header><main id=\"root\"></main></body></html>\n")

    def send(kind, body):
        return lambda handler: rig.send_bytes(handler, kind, body.encode())

    sizes = {"html": len(html), "css": len(css), "js": len(script)}
    return sizes, {"/dashboard": send("text/html; charset=utf-8", html),
                   "/app.css": send("text/css", css),
                   "/app.js": send("text/javascript", script),
                   "/beacon": rig.send_empty, "/favicon.ico": rig.send_empty}


def pss_kib(pids):
    """PSS of `pids` in KiB, and how many of them were read."""
    total = 0
    processes = 0
    for member in pids:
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


def wait_all_gone(pids, timeout=rig.WAIT_SECONDS):
    rig.wait_until(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in pids),
                   f"every process of the previous run ({len(pids)}) to end", timeout)


def one_run(argv, tool, server, settle):
    xvfb = rig.Xvfb()
    home = rig.Home()
    env = home.env(xvfb.display)
    watch = rig.WindowWatch(tool, env)
    program = None
    seen = set()
    try:
        after = len(server.requests)
        argv = [part.replace("{home}", home.root) for part in argv]
        program = rig.Program(argv, env, home.root)
        window, mapped_ns = watch.wait_map(program.pid)
        _, (loaded_ns, _, _, _) = server.wait_request("/beacon", after=after)
        time.sleep(settle)
        members = [program.pid, *rig.descendants(program.pid)]
        seen.update(members)
        memory, processes = pss_kib(members)
        rig.X11(tool, env).close(window)
        status = program.wait()
        if status != 0:
            raise RuntimeError(f"{argv[0]} ended with {status}: {program.stderr()[-2000:]}")
        seen.update(rig.descendants(program.pid))
        return {"mapped_ms": (mapped_ns - program.started_ns) / 1e6,
                "loaded_ms": (loaded_ns - program.started_ns) / 1e6,
                "pss_mib": memory / 1024, "processes": processes}
    finally:
        if program is not None:
            program.stop()
            wait_all_gone(seen | {program.pid})
        watch.stop()
        xvfb.stop()
        home.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"),
                        help="build directory holding the programs (default: build/)")
    parser.add_argument("--runs", type=int, default=9, help="counted rounds (default 9)")
    parser.add_argument("--warmup", type=int, default=1, help="uncounted rounds first (default 1)")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the load beacon before memory is read (default 1)")
    parser.add_argument("--seed", type=int, default=None, help="seed of the run order")
    parser.add_argument("--program", help="default: <build>/kestrovia-desktop-loopback")
    parser.add_argument("--bare", help="default: <build>/bench/bare_window")
    parser.add_argument("--chromium", default="/usr/bin/chromium", help="Chromium to compare with")
    parser.add_argument("--json", help="also write every run's figures to this file")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    program = args.program or os.path.join(build, "kestrovia-desktop-loopback")
    bare = args.bare or os.path.join(build, "bench", "bare_window")
    tool = os.path.join(build, "tests", "e2e", "x11_window_tool")
    for path in (program, bare, tool):
        if not os.access(path, os.X_OK):
            sys.exit(f"missing {path}: build it first (cmake --build {build})")
    if not os.access(args.chromium, os.X_OK):
        sys.exit(f"missing {args.chromium}: Debian's package chromium (apt-get install chromium)")

    # Chromium's own profile in the run's fresh home; as root it needs
    # --no-sandbox to start at all.
    chromium = [args.chromium, f"--app={ADDRESS}", "--user-data-dir={home}/chromium",
                "--no-first-run", "--no-default-browser-check", "--window-size=1360,860",
                "--password-store=basic", "--disable-features=Translate"]
    if os.getuid() == 0:
        chromium.append("--no-sandbox")
    subjects = {"program": [program], "floor": [bare, ADDRESS], "chromium": chromium}
    seed = args.seed if args.seed is not None else int(time.time())
    order = random.Random(seed)
    results = {name: [] for name in subjects}
    sizes, pages = dashboard_pages()
    print(f"page: HTML {sizes['html'] / 1000:.1f} KB, CSS {sizes['css'] / 1000:.1f} KB, "
          f"script {sizes['js'] / 1000:.1f} KB; order seed {seed}", flush=True)
    with rig.LoopbackServer(pages) as server:
        for index in range(args.warmup + args.runs):
            counted = index >= args.warmup
            names = list(subjects)
            order.shuffle(names)
            for name in names:
                figures = one_run(subjects[name], tool, server, args.settle)
                if counted:
                    results[name].append(figures)
                label = f"run {index - args.warmup + 1:2}" if counted else f"warm-up {index + 1}"
                print(f"{label} {name:9} mapped {figures['mapped_ms']:7.1f} ms  loaded "
                      f"{figures['loaded_ms']:7.1f} ms  PSS {figures['pss_mib']:6.1f} MiB "
                      f"({figures['processes']} processes)", flush=True)

    print(f"\n{args.runs} rounds, each in a fresh random order; memory {args.settle:g} s after load")
    print(f"{'':8}" + "".join(f"{name + ' min/median/max':>30}" for name in subjects))
    medians = {}
    for key, unit in (("mapped_ms", "ms"), ("loaded_ms", "ms"), ("pss_mib", "MiB")):
        cells = []
        for name in subjects:
            values = [r[key] for r in results[name]]
            medians[(name, key)] = statistics.median(values)
            cells.append(f"{min(values):.0f} / {statistics.median(values):.0f} / "
                         f"{max(values):.0f} {unit}")
        print(f"{key.split('_')[0]:8}" + "".join(f"{cell:>30}" for cell in cells))
    print("\nratios of the medians:")
    print(f"{'':8}{'program/floor':>15}{'chromium/floor':>16}{'program/chromium':>18}")
    for key in ("mapped_ms", "loaded_ms", "pss_mib"):
        ours, floor, theirs = (medians[(name, key)] for name in ("program", "floor", "chromium"))
        print(f"{key.split('_')[0]:8}{ours / floor:15.3f}{theirs / floor:16.3f}"
              f"{ours / theirs:18.3f}")
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"seed": seed, "results": results}, out, indent=1)


if __name__ == "__main__":
    main()
