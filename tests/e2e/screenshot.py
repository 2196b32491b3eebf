#!/usr/bin/env python3
"""Takes a screenshot of the program under a private Xvfb (not a test).

With the loopback build (the default) the rig serves a page of its own and
waits for its load event (the page's /beacon request), then for --settle
seconds of painting. With any other build (--program, e.g. the shipped one,
whose dashboard is unreachable here) it waits for the window to be mapped and
then --settle seconds. The whole 1920x1080 screen goes to the PNG file.

Usage: tests/e2e/screenshot.py [--build DIR] [--program PATH] [--settle S] OUT.png
"""

import argparse
import os
import subprocess
import sys
import time

import e2e_rig as rig


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="the PNG file to write")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                        "build"))
    parser.add_argument("--program", help="default: <build>/kestrovia-desktop-loopback")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds to wait once loaded (or mapped) before the shot")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    loopback = args.program is None
    program_path = args.program or os.path.join(build, "kestrovia-desktop-loopback")
    os.environ.setdefault("KESTROVIA_E2E_X11_TOOL",
                          os.path.join(build, "tests", "e2e", "x11_window_tool"))

    server = rig.LoopbackServer(rig.beacon_pages()) if loopback else None
    try:
        with rig.Session() as session:
            program = session.start([program_path])
            session.watch.wait_map(program.pid)
            if server is not None:
                server.wait_request("/beacon")
            time.sleep(args.settle)
            subprocess.run(["import", "-window", "root", args.out], env=session.env, check=True,
                           timeout=rig.WAIT_SECONDS)
            for window, pid, title in session.x11.mapped_windows():
                info = session.x11.info(window)
                print(f"window 0x{window:x} of {pid}: {title!r} at {info['x']},{info['y']} "
                      f"size {info['width']}x{info['height']}")
    finally:
        if server is not None:
            server.stop()
    print(f"wrote {args.out}")


if __name__ == "__main__":
    sys.exit(main())
