"""The end-to-end rig: a private Xvfb, a private home, the program under test,
the X events of its windows, and a loopback web server.

Standard library only. Every wait is bounded; everything started here is
stopped here, by its own process id.
"""

import contextlib
import errno
import http.server
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import zlib

# A bound for any single wait: long enough for a slow sanitizer build.
WAIT_SECONDS = 30.0

TITLE = "Kestrovia \u2013 KI-Telefonzentrale"
LOOPBACK_PORT = 47831

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080

# _MOTIF_WM_HINTS: the flag saying that functions are given, and the functions.
MWM_HINTS_FUNCTIONS = 1
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MOVE = 1, 2, 4
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 8, 16, 32
MWM_EVERY_FUNCTION = (MWM_FUNC_RESIZE | MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE
                      | MWM_FUNC_CLOSE)


def required_path(variable):
    """A path the build passes in through the environment."""
    value = os.environ.get(variable)
    if not value:
        raise RuntimeError(f"{variable} is not set: run this test through ctest")
    return value


def wait_until(predicate, what, timeout=WAIT_SECONDS, interval=0.02):
    """Polls `predicate` until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def stop_process(process, timeout=10.0):
    """Ends a process of ours: SIGTERM, then SIGKILL if it does not go."""
    if process.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            with contextlib.suppress(ProcessLookupError):
                process.kill()
            process.wait(timeout)


def descendants(pid):
    """The process ids below `pid`, from /proc (children of children too)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found = []
    pending = [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


class Xvfb:
    """A private X server on a free display, 1920x1080x24 unless told, no TCP."""

    def __init__(self, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{width}x{height}x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        try:
            number = b""
            deadline = time.monotonic() + WAIT_SECONDS
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise AssertionError("Xvfb did not report its display in time")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise AssertionError("Xvfb ended before it reported its display")
                number += chunk
        except BaseException:
            stop_process(self.process)
            raise
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def stop(self):
        stop_process(self.process)


class Home:
    """A fresh home and XDG folders, so no test touches a real user's data."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kestrovia-e2e-")
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.root, "data")
        self.cache = os.path.join(self.root, "cache")
        self.config = os.path.join(self.root, "config")
        self.runtime = os.path.join(self.root, "runtime")
        for folder in (self.home, self.data, self.cache, self.config):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)

    def profile_folder(self):
        return os.path.join(self.data, "de.kestrovia.desktop")

    def env(self, display, automation=None):
        env = dict(os.environ)
        # Nothing of the caller's session: no Wayland, no session bus.
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "KESTROVIA_AUTOMATION",
                     "XAUTHORITY", "XDG_SESSION_TYPE"):
            env.pop(name, None)
        env.update({
            "DISPLAY": display,
            "GDK_BACKEND": "x11",
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.cache,
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
        })
        if automation is not None:
            env["KESTROVIA_AUTOMATION"] = automation
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class WindowWatch:
    """The map, unmap and destroy events of top-level windows, as they come."""

    def __init__(self, tool, env):
        self.tool = tool
        self.env = env
        self.events = []
        self.changed = threading.Condition()
        self.process = subprocess.Popen([tool, "watch"], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, text=True)
        first = self._read_line()
        if first != "ready":
            stop_process(self.process)
            raise AssertionError(f"x11_window_tool watch did not start: {first!r}")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read_line(self):
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT_SECONDS)
        return self.process.stdout.readline().strip() if ready else None

    def _read(self):
        for line in self.process.stdout:
            kind, window, pid, stamp = line.split()
            with self.changed:
                self.events.append((kind, int(window, 16), int(pid), int(stamp)))
                self.changed.notify_all()

    def wait_for(self, match, what, timeout=WAIT_SECONDS):
        """The first event for which match(kind, window, pid) holds."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for event in self.events:
                    if match(*event[:3]):
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
                self.changed.wait(left)

    def wait_map(self, pid, timeout=WAIT_SECONDS):
        """(window, CLOCK_MONOTONIC ns) of the first window that `pid` maps."""
        _, window, _, stamp = self.wait_for(
            lambda kind, _w, owner: kind == "map" and owner == pid,
            f"a window of process {pid} to be mapped", timeout)
        return window, stamp

    def wait_gone(self, window, timeout=WAIT_SECONDS):
        """Waits for `window` to be unmapped or destroyed."""
        self.wait_for(lambda kind, w, _pid: kind in ("unmap", "destroy") and w == window,
                      f"window 0x{window:x} to go", timeout)

    def stop(self):
        stop_process(self.process)
        self.reader.join(WAIT_SECONDS)
        self.process.stdout.close()


class X11:
    """One-shot questions to the X server through x11_window_tool."""

    def __init__(self, tool, env):
        self.tool = tool
        self.env = env

    def _run(self, *args):
        done = subprocess.run([self.tool, *args], env=self.env, capture_output=True,
                              text=True, timeout=WAIT_SECONDS)
        if done.returncode != 0:
            raise AssertionError(f"x11_window_tool {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def info(self, window):
        info = json.loads(self._run("info", hex(window)))
        if "title_hex" in info:
            info["title_bytes"] = bytes.fromhex(info["title_hex"])
        return info

    def title(self, window):
        """The window's _NET_WM_NAME bytes, or None (also when it has gone)."""
        try:
            return self.info(window).get("title_bytes")
        except AssertionError:
            return None

    def close(self, window):
        self._run("close", hex(window))

    def root(self):
        """{"wm": the window manager's name or None, "workarea": [x, y, w, h] or None}."""
        return json.loads(self._run("root"))

    def wm_close(self, window):
        """Asks the window manager to close `window`, as its close button does."""
        self._run("wm-close", hex(window))

    def pixel(self, window, x, y):
        """(red, green, blue) shown at x, y of the window."""
        return tuple(int(part) for part in self._run("pixel", hex(window), str(x), str(y)).split())

    def resize(self, window, width, height):
        self._run("resize", hex(window), str(width), str(height))

    def mapped_windows(self):
        """[(window, pid, title)] of the viewable top-level windows."""
        windows = []
        for line in self._run("list").splitlines():
            window, pid, *title = line.split()
            windows.append((int(window, 16), int(pid),
                            bytes.fromhex(title[0]).decode() if title else ""))
        return windows


class Program:
    """A run of a program under test, its standard error in a file, or on the
    descriptor `stderr` when one is given (then stderr() reads nothing).
    With `console`, the engine writes its pages' console messages there too
    (console()). With `replies`, the program's engine calls for page messages
    are recorded (replies())."""

    def __init__(self, argv, env, workdir, stderr=None, console=False, replies=False):
        self.argv = list(argv)
        self.stderr_path = None
        self._stderr = None
        stamp = time.monotonic_ns()
        if stderr is None:
            self.stderr_path = os.path.join(workdir, f"stderr-{stamp}.txt")
            self._stderr = stderr = open(self.stderr_path, "wb")
        shims = []
        if console:
            shims.append(required_path("KESTROVIA_E2E_CONSOLE_SHIM"))
        self.replies_path = None
        if replies:
            shims.append(required_path("KESTROVIA_E2E_REPLY_SHIM"))
            self.replies_path = os.path.join(workdir, f"replies-{stamp}.txt")
        if shims:
            env = dict(env)
            env["LD_PRELOAD"] = ":".join(shims)
            if self.replies_path is not None:
                env["KESTROVIA_E2E_REPLY_LOG"] = self.replies_path
            # A sanitizer build wants its runtime first; the shims come before it.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        self.started_ns = time.monotonic_ns()
        # A session of its own, so that the engine's processes can be found
        # and ended with it.
        self.process = subprocess.Popen(self.argv, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=stderr,
                                        start_new_session=True)
        self.pid = self.process.pid

    def wait(self, timeout=WAIT_SECONDS):
        """The exit status; fails the test if the program does not end in time."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(
                f"{os.path.basename(self.argv[0])} still running after {timeout:.0f} s; "
                f"stderr:\n{self.stderr()}") from None

    def signal(self, number):
        self.process.send_signal(number)

    def stderr(self):
        if self.stderr_path is None:
            return ""
        with open(self.stderr_path, "rb") as stderr:
            return stderr.read().decode(errors="replace")

    def replies(self):
        """The program's own engine calls for page messages so far, as
        (monotonic ns, on the main thread, call, text or None)."""
        calls = []
        with contextlib.suppress(FileNotFoundError), open(self.replies_path, "rb") as log:
            for line in log.read().decode(errors="replace").splitlines():
                stamp, pid, thread, call, *text = line.split(" ", 4)
                if int(pid) == self.pid:
                    calls.append((int(stamp), thread == "main", call, text[0] if text else None))
        return calls

    def console(self):
        """The pages' console messages so far, as (level, text) pairs."""
        lines = self.stderr().splitlines()
        return [(found.group(1), found.group(2)) for found in map(CONSOLE_LINE.match, lines)
                if found]

    def stop(self):
        """Ends the program and whatever of its process group is left."""
        if self.process.poll() is None:
            stop_process(self.process)
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.pid, signal.SIGKILL)
        if self._stderr is not None:
            self._stderr.close()


# A console message as the engine writes it: "<source>:<line>:<column>: CONSOLE <LEVEL> <text>".
CONSOLE_LINE = re.compile(r"^.*?:\d+:\d+: CONSOLE (LOG|INFO|WARN|ERROR|DEBUG) (.*)$")


# Lines that the engine's helper processes write to the standard error they
# share with the program, in GLib's log format: "(WebKitWebProcess:1234): ...".
# Lines of the program's own process (GTK or GLib warnings included) are kept:
# there they point at a misuse of GTK by the program.
ENGINE_LINE = re.compile(r"^\((?:WebKitWebProcess|WebKitNetworkProcess|WebKitGPUProcess):\d+\): ")


def motif_functions(info):
    """The MWM_FUNC_* bits a window's own hints leave it: every function when
    its hints name none."""
    hints = info.get("motif_hints")
    if not hints or not hints[0] & MWM_HINTS_FUNCTIONS:
        return MWM_EVERY_FUNCTION
    if hints[1] & MWM_FUNC_ALL:
        # Then the other bits name the functions taken away.
        return MWM_EVERY_FUNCTION & ~hints[1]
    return hints[1]


def own_stderr_lines(text):
    """Standard error without blank lines and the engine's helper processes' lines."""
    return [line for line in text.splitlines() if line.strip() and not ENGINE_LINE.match(line)]


class Openbox:
    """Openbox on the session's display, with its stock configuration but for
    the margins it keeps free at the screen's edges (its work area)."""

    NAME = "Openbox"

    def __init__(self, tool, env, home, margins=None):
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as stock:
            config = stock.read()
        top, bottom, left, right = margins or (0, 0, 0, 0)
        config, found = re.subn(
            r"<margins>.*?</margins>",
            f"<margins><top>{top}</top><bottom>{bottom}</bottom><left>{left}</left>"
            f"<right>{right}</right></margins>", config, count=1, flags=re.S)
        if found != 1:
            raise AssertionError("openbox's rc.xml has no <margins> to set")
        self.config = os.path.join(home.root, "openbox-rc.xml")
        with open(self.config, "w", encoding="utf-8") as file:
            file.write(config)
        self._log = open(os.path.join(home.root, "openbox.txt"), "wb")
        self.process = subprocess.Popen(["openbox", "--config-file", self.config], env=env,
                                        stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=self._log, start_new_session=True)
        x11 = X11(tool, env)
        try:
            wait_until(lambda: self.process.poll() is not None or x11.root()["wm"] == self.NAME,
                       "openbox to manage the screen")
            if self.process.poll() is not None:
                with open(self._log.name, "rb") as log:
                    said = log.read().decode(errors="replace")
                raise AssertionError(f"openbox ended with {self.process.returncode}: {said}")
        except BaseException:
            self.stop()
            raise

    def stop(self):
        stop_process(self.process)
        self._log.close()


WINDOW_MANAGERS = {"openbox": Openbox}


class Session:
    """One test's world: an Xvfb, a fresh home, a window watch, and a window
    manager when one is named ("openbox").

    `screen` is the Xvfb's (width, height); `margins` the window manager's
    (top, bottom, left, right) free edges."""

    def __init__(self, window_manager=None, screen=(SCREEN_WIDTH, SCREEN_HEIGHT), margins=None):
        self.tool = required_path("KESTROVIA_E2E_X11_TOOL")
        self.xvfb = Xvfb(*screen)
        self.window_manager = None
        try:
            self.home = Home()
            self.env = self.home.env(self.xvfb.display)
            # The watch's connection comes first and stays: Xvfb resets when
            # its last client leaves, and a client connecting then fails.
            self.watch = WindowWatch(self.tool, self.env)
            if window_manager is not None:
                self.window_manager = WINDOW_MANAGERS[window_manager](
                    self.tool, self.env, self.home, margins)
        except BaseException:
            if self.window_manager is not None:
                self.window_manager.stop()
            if hasattr(self, "watch"):
                self.watch.stop()
            self.xvfb.stop()
            if hasattr(self, "home"):
                self.home.remove()
            raise
        self.x11 = X11(self.tool, self.env)
        self.programs = []

    def start(self, argv, automation=None, env=None, stderr=None, console=False, replies=False):
        """Starts a program; `env` adds variables to the session's."""
        program_env = self.home.env(self.xvfb.display, automation)
        program_env.update(env or {})
        program = Program(argv, program_env, self.home.root, stderr, console, replies)
        self.programs.append(program)
        return program

    def close(self):
        for program in self.programs:
            program.stop()
        self.watch.stop()
        if self.window_manager is not None:
            self.window_manager.stop()
        self.xvfb.stop()
        self.home.remove()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def png_rgba(path):
    """(width, height, RGBA bytes top-down) of an 8-bit RGBA, non-interlaced PNG."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    position = 8
    header = None
    compressed = b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError(f"{path}: only 8-bit RGBA without interlacing is read here")
    raw = zlib.decompress(compressed)
    stride = width * 4
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - up_left
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                row[i] = (row[i] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: unknown filter {kind} in row {y}")
        rows.append(bytes(row))
        previous = row
    return width, height, b"".join(rows)


def net_wm_icon_from_rgba(width, height, rgba):
    """The _NET_WM_ICON items for one image: width, height, then ARGB per pixel."""
    items = [width, height]
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i:i + 4]
        items.append(a << 24 | r << 16 | g << 8 | b)
    return items


class LoopbackServer:
    """A stand-in dashboard on 127.0.0.1:47831.

    `pages` maps a path to a function(handler) that answers it (GET or POST);
    every request is recorded as (monotonic ns, path, query dict, Cookie
    header)."""

    def __init__(self, pages):
        self.pages = pages
        self.requests = []
        self.changed = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                with server.changed:
                    server.requests.append((time.monotonic_ns(), url.path,
                                            urllib.parse.parse_qs(url.query),
                                            self.headers.get("Cookie")))
                    server.changed.notify_all()
                page = server.pages.get(url.path)
                if page is None:
                    self.send_error(404)
                    return
                page(self)

            # A POST goes to the same page function, which reads the body.
            do_POST = do_GET

            def log_message(self, *args):
                pass

        # The port is fixed: another run on this machine may hold it for a while.
        self.httpd = wait_until(lambda: self._bind(Handler),
                                f"port {LOOPBACK_PORT} to be free", timeout=4 * WAIT_SECONDS,
                                interval=0.2)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @staticmethod
    def _bind(handler):
        try:
            return http.server.ThreadingHTTPServer(("127.0.0.1", LOOPBACK_PORT), handler)
        except OSError as error:
            if error.errno != errno.EADDRINUSE:
                raise
            return None

    def wait_request(self, path, timeout=WAIT_SECONDS, after=0):
        """The first request for `path` from index `after` on, and its index."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for index in range(after, len(self.requests)):
                    if self.requests[index][1] == path:
                        return index, self.requests[index]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"timed out after {timeout:.0f} s waiting for a "
                                         f"request for {path}")
                self.changed.wait(left)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def send_bytes(handler, content_type, payload, headers=()):
    handler.send_response(200)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(payload)))
    handler.send_header("Cache-Control", "no-store")
    for name, value in headers:
        handler.send_header(name, value)
    handler.end_headers()
    handler.wfile.write(payload)


def send_html(handler, body, headers=()):
    send_bytes(handler, "text/html; charset=utf-8", body.encode(), headers)


def send_empty(handler):
    handler.send_response(204)
    handler.send_header("Cache-Control", "no-store")
    handler.end_headers()


# A page that tells the server when its load event has fired.
BEACON_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Loopback dashboard</title></head>
<body style="background:#1d3557;color:#f1faee;font:32px sans-serif;margin:40px">
<h1>Loopback dashboard</h1><p>Served by the end-to-end rig.</p>
<script>
addEventListener("load", () => { new Image().src = "/beacon?event=load&t=" + Date.now(); });
</script></body></html>
"""


def beacon_pages():
    return {"/dashboard": lambda h: send_html(h, BEACON_PAGE),
            "/beacon": send_empty,
            "/favicon.ico": send_empty}


def free_port():
    """A loopback TCP port that nothing listens on right now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class WebDriver:
    """WebKitWebDriver on a loopback port of its own, and plain HTTP to it."""

    def __init__(self, env, workdir):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self._stderr = open(os.path.join(workdir, f"webdriver-{self.port}.txt"), "wb")
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=self._stderr,
                                        stderr=self._stderr, start_new_session=True)
        wait_until(self._listening, "WebKitWebDriver to listen")

    def _listening(self):
        try:
            return self.request("GET", "/status", timeout=2)[0] == 200
        except OSError:
            return False

    def request(self, method, path, body=None, timeout=WAIT_SECONDS):
        """(HTTP status, decoded JSON answer)."""
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return answer.status, json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"null")

    @staticmethod
    def capabilities(binary):
        return {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}

    def stop(self):
        stop_process(self.process)
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.process.pid, signal.SIGKILL)
        self._stderr.close()
