"""The dashboard's login survives a restart: a cookie that a page sets in one
run is sent again in the next run with the same profile folder."""

import os
import secrets
import unittest

import e2e_rig as rig

COOKIE_NAME = "kestrovia_e2e"

# Tells the server what the page itself sees of its cookies once loaded.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Cookie page</title></head><body>
<script>
addEventListener("load", () => {
  new Image().src = "/seen?cookie=" + encodeURIComponent(document.cookie);
});
</script></body></html>
"""


class CookieTest(unittest.TestCase):
    def setUp(self):
        self.program_path = rig.required_path("KESTROVIA_E2E_LOOPBACK")
        self.token = secrets.token_hex(8)
        self.server = rig.LoopbackServer({"/dashboard": self.dashboard,
                                          "/seen": rig.send_empty,
                                          "/favicon.ico": rig.send_empty})
        self.addCleanup(self.server.stop)
        self.session = rig.Session()
        self.addCleanup(self.session.close)

    def dashboard(self, handler):
        headers = []
        if f"{COOKIE_NAME}=" not in (handler.headers.get("Cookie") or ""):
            # A year: it must outlive the run.
            headers.append(("Set-Cookie", f"{COOKIE_NAME}={self.token}; Max-Age=31536000; "
                                          "Path=/; SameSite=Lax"))
        rig.send_html(handler, PAGE, headers)

    def run_once(self):
        """One run up to the page's report and a polite close: (Cookie header
        of the dashboard request, the page's document.cookie)."""
        after = len(self.server.requests)
        program = self.session.start([self.program_path])
        window, _ = self.session.watch.wait_map(program.pid)
        _, dashboard = self.server.wait_request("/dashboard", after=after)
        _, seen = self.server.wait_request("/seen", after=after)

        self.session.x11.close(window)
        self.assertEqual(program.wait(), 0, program.stderr())
        self.assertEqual(rig.own_stderr_lines(program.stderr()), [])
        return dashboard[3], seen[2].get("cookie", [""])[0]

    def cookie_databases(self):
        found = []
        for folder, _, files in os.walk(self.session.home.profile_folder()):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as file:
                    if "cookie" in name and file.read(16) == b"SQLite format 3\0":
                        found.append(path)
        return found

    def test_a_cookie_set_in_one_run_is_there_in_the_next(self):
        expected = f"{COOKIE_NAME}={self.token}"

        header, page_sees = self.run_once()
        self.assertEqual((header, page_sees), (None, expected))
        self.assertEqual(len(self.cookie_databases()), 1, os.listdir(self.session.home.data))

        header, page_sees = self.run_once()
        self.assertEqual((header, page_sees), (expected, expected))

    def test_the_cookie_lives_under_xdg_data_home(self):
        self.run_once()
        # Same home, cache and config; only the data folder is new.
        self.session.home.data = os.path.join(self.session.home.root, "other-data")
        os.makedirs(self.session.home.data)

        header, _ = self.run_once()
        self.assertIsNone(header)


if __name__ == "__main__":
    unittest.main(verbosity=2)
