"""Window settings other than this program's own reach the window, the window
manager and the web view, or stop set-up with the setup failure message.
The window harness changes the shipped window definition field by field."""

import http.server
import os
import socket
import subprocess
import threading
import time
import unittest
import urllib.parse

import e2e_rig as rig
from failure_test import fatal_reports

SETUP_FAILURE = "Failed to setup app: "


class ProxyListener:
    """A loopback TCP port that records the first line of each connection."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.socket.settimeout(rig.WAIT_SECONDS)
        self.address = "http://127.0.0.1:%d" % self.socket.getsockname()[1]
        self.lines = []
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(rig.WAIT_SECONDS)
                data = b""
                with_line = False
                while not with_line:
                    try:
                        chunk = connection.recv(4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    data += chunk
                    with_line = b"\r\n" in data
            with self.changed:
                self.lines.append(data.split(b"\r\n", 1)[0].decode(errors="replace"))
                self.changed.notify_all()

    def first_line(self):
        with self.changed:
            if not self.changed.wait_for(lambda: self.lines, rig.WAIT_SECONDS):
                raise AssertionError("nothing connected to the proxy")
            return self.lines[0]

    def stop(self):
        self.socket.close()
        self.thread.join(rig.WAIT_SECONDS)


# Reports the page's width in CSS pixels whenever it changes: page zoom
# changes it.
WIDTH_PAGE = """<!doctype html><html><body><script>
let last = -1;
setInterval(() => {
  if (innerWidth !== last) {
    last = innerWidth;
    new Image().src = "/width?w=" + innerWidth + "&t=" + Date.now();
  }
}, 50);
</script></body></html>"""


class WidthServer:
    """A page on a free loopback port and the widths it reports."""

    def __init__(self):
        self.widths = []
        self.changed = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                if url.path != "/width":
                    rig.send_html(self, WIDTH_PAGE)
                    return
                with server.changed:
                    server.widths.append(int(urllib.parse.parse_qs(url.query)["w"][0]))
                    server.changed.notify_all()
                rig.send_empty(self)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def next_width(self, seen, timeout=rig.WAIT_SECONDS):
        """The width reported after the first `seen` ones, or None in time."""
        with self.changed:
            self.changed.wait_for(lambda: len(self.widths) > seen, timeout)
            return self.widths[seen] if len(self.widths) > seen else None

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class WindowSettingsCase(unittest.TestCase):
    """The harness under openbox, changed field by field."""

    def setUp(self):
        self.harness = rig.required_path("KESTROVIA_E2E_WINDOW_HARNESS")
        self.session = rig.Session("openbox")
        self.addCleanup(self.session.close)

    def start(self, *changes):
        return self.session.start([self.harness, *changes])

    def framed(self, window):
        return rig.wait_until(
            lambda: (lambda info: info if "allowed_actions" in info else None)(
                self.session.x11.info(window)), "the window manager to manage the window")

    def close(self, program, window):
        self.session.x11.wm_close(window)
        self.assertEqual(program.wait(), 0, program.stderr())


class NativeWindowSettingsTest(WindowSettingsCase):
    def test_window_flags_reach_the_window_manager(self):
        program = self.start("maximizable=false", "minimizable=false", "alwaysOnTop=true",
                             "skipTaskbar=true", "windowClassname=kestrovia-test", "theme=dark")
        window, _ = self.session.watch.wait_map(program.pid)
        info = self.framed(window)

        # The window offers resizing, moving and closing only. Openbox keeps
        # its own minimise and maximise buttons whatever a window says, so
        # its allowed actions cannot show this.
        self.assertEqual(rig.motif_functions(info),
                         rig.MWM_FUNC_RESIZE | rig.MWM_FUNC_MOVE | rig.MWM_FUNC_CLOSE,
                         info.get("motif_hints"))
        actions = set(info["allowed_actions"])
        for kept in ("MOVE", "RESIZE", "CLOSE"):
            self.assertIn("_NET_WM_ACTION_" + kept, actions)
        state = set(rig.wait_until(
            lambda: self.session.x11.info(window).get("net_wm_state"), "a window state"))
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertNotIn("_NET_WM_STATE_BELOW", state)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertEqual(info["wm_class"], ["kestrovia-test", "kestrovia-test"])
        self.assertEqual(info.get("theme_variant"), "dark")
        self.close(program, window)

    def test_transparent_window_has_an_alpha_channel(self):
        program = self.start("transparent=true")
        window, _ = self.session.watch.wait_map(program.pid)
        self.assertEqual(self.session.x11.info(window)["depth"], 32)
        self.close(program, window)

    def test_an_owned_window_is_transient_for_its_parent(self):
        program = self.start("owned=second")
        main = self.session.watch.wait_map(program.pid)[0]
        second = self.session.watch.wait_for(
            lambda kind, w, pid: kind == "map" and pid == program.pid and w != main,
            "the second window")[1]
        self.assertEqual(self.session.x11.info(second).get("transient_for"), main)
        self.assertNotIn("transient_for", self.session.x11.info(main))

    def test_what_cannot_be_honoured_stops_set_up(self):
        cases = ((("contentProtected=true",), "the window setting `contentProtected` cannot"),
                 (("parent=nowhere",), "the parent `nowhere` of window `main`"),
                 (("frontend=mailto:someone@example.org", "appPath=index.html"),
                  "the start address, app path `index.html`, cannot be resolved"))
        for changes, named in cases:
            with self.subTest(changes=changes):
                program = self.start(*changes)
                status = program.wait()
                text = program.stderr()

                self.assertEqual(status, 101, text)
                reports = fatal_reports(rig.own_stderr_lines(text))
                self.assertEqual(len(reports), 1, text)
                name, message = reports[0]
                self.assertEqual(name, "main")
                self.assertTrue(message[0].startswith(SETUP_FAILURE + named), message[0])
                self.assertEqual([e for e in self.session.watch.events if e[2] == program.pid],
                                 [])


class WebViewSettingsTest(WindowSettingsCase):
    def test_private_and_own_profiles(self):
        home = self.session.home
        own = os.path.join(home.root, "own-profile")
        for changes, folder in ((("incognito=true",), None),
                                (("dataDirectory=" + own,), own)):
            with self.subTest(changes=changes):
                program = self.start(*changes)
                window, _ = self.session.watch.wait_map(program.pid)
                self.framed(window)
                self.close(program, window)
                # Nothing in the profile folder; an own folder is the one used.
                self.assertFalse(os.path.exists(home.profile_folder()))
                if folder is not None:
                    self.assertTrue(os.path.isdir(folder))

    def test_proxy_carries_a_hidden_windows_traffic(self):
        proxy = ProxyListener()
        self.addCleanup(proxy.stop)
        program = self.start("proxyUrl=" + proxy.address, "visible=false")

        # The dashboard's https address, tunnelled through the proxy.
        line = proxy.first_line()
        self.assertTrue(line.startswith("CONNECT "), line)
        self.assertTrue(line.endswith(":443 HTTP/1.1"), line)
        # The web view loads, but nothing shows the window.
        time.sleep(0.2)
        self.assertEqual([e for e in self.session.watch.events if e[2] == program.pid], [])
        program.signal(15)
        self.assertEqual(program.wait(), 0, program.stderr())

    def test_zoom_shortcuts_only_when_enabled(self):
        for enabled in (True, False):
            with self.subTest(enabled=enabled):
                server = WidthServer()
                self.addCleanup(server.stop)
                changes = ["url=" + server.url] + (["zoomHotkeysEnabled=true"] if enabled else [])
                program = self.start(*changes)
                window, _ = self.session.watch.wait_map(program.pid)
                self.framed(window)
                self.assertEqual(server.next_width(0), 1360)

                def press(key):
                    subprocess.run(["xdotool", "windowactivate", "--sync", str(window), "key",
                                    "--clearmodifiers", key], env=self.session.env, check=True,
                                   timeout=rig.WAIT_SECONDS)

                press("ctrl+KP_Add")
                if enabled:
                    # 110 %: the page is 1360 / 1.1 CSS pixels wide.
                    self.assertIn(server.next_width(1), (1236, 1237))
                    press("ctrl+0")
                    self.assertEqual(server.next_width(2), 1360)
                else:
                    self.assertIsNone(server.next_width(1, timeout=1.0))
                self.close(program, window)

    def test_background_colour_shows_behind_a_page_without_one(self):
        server = WidthServer()
        self.addCleanup(server.stop)
        program = self.start("url=" + server.url, "backgroundColor=200,40,90,255")
        window, _ = self.session.watch.wait_map(program.pid)
        self.framed(window)
        self.assertEqual(server.next_width(0), 1360)

        # The page has drawn once it runs its script; the middle of the
        # window shows the web view's background.
        rig.wait_until(lambda: self.session.x11.pixel(window, 680, 430) == (200, 40, 90),
                       "the background colour to show")
        self.close(program, window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
