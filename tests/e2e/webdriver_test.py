"""A real WebDriver client (WebKitWebDriver) on the real program: with the
automation switch on a session attaches and reads the window; with it off no
session attaches. The loopback build shows a page of the rig's own."""

import os
import time
import unittest

import e2e_rig as rig

# How long a session request that cannot succeed is given before the test
# calls it refused.
REFUSAL_SECONDS = 10.0


class WebDriverTest(unittest.TestCase):
    def setUp(self):
        self.program_path = rig.required_path("KESTROVIA_E2E_LOOPBACK")
        self.server = rig.LoopbackServer(rig.beacon_pages())
        self.addCleanup(self.server.stop)
        self.session = rig.Session()
        self.addCleanup(self.session.close)

    def driver(self, automation):
        driver = rig.WebDriver(self.session.home.env(self.session.xvfb.display, automation),
                               self.session.home.root)
        self.addCleanup(driver.stop)
        return driver

    def program_window(self, driver):
        """The program's window, mapped by a process that the driver started."""
        _, window, pid, _ = self.session.watch.wait_for(
            lambda kind, _w, owner: kind == "map" and owner in rig.descendants(driver.process.pid),
            "the program's window")
        return window, pid

    def test_with_the_switch_on_a_session_reads_the_window(self):
        driver = self.driver("true")
        status, answer = driver.request("POST", "/session",
                                        driver.capabilities(self.program_path))
        self.assertEqual(status, 200, answer)
        session_id = answer["value"]["sessionId"]
        window, pid = self.program_window(driver)
        self.assertEqual(os.path.realpath(f"/proc/{pid}/exe"),
                         os.path.realpath(self.program_path))
        self.server.wait_request("/beacon")

        status, answer = driver.request("GET", f"/session/{session_id}/title")
        self.assertEqual((status, answer["value"]), (200, "Loopback dashboard"))
        status, answer = driver.request("GET", f"/session/{session_id}/url")
        self.assertEqual((status, answer["value"]), (200, "http://127.0.0.1:47831/dashboard"))
        status, answer = driver.request("GET", f"/session/{session_id}/window/rect")
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["value"], {"x": 280, "y": 110, "width": 1360, "height": 860})
        self.assertEqual(self.session.x11.info(window)["title_bytes"], rig.TITLE.encode())
        # Automated runs keep no profile.
        self.assertFalse(os.path.exists(self.session.home.profile_folder()))

        # Ending the session closes the window, the program's last: it ends.
        # (The driver then answers "no such window", the program being gone.)
        driver.request("DELETE", f"/session/{session_id}")
        rig.wait_until(lambda: not os.path.exists(f"/proc/{pid}/exe"),
                       "the program to end with its session")

    def test_with_the_switch_off_no_session_attaches(self):
        for value in (None, "1", "TRUE"):
            with self.subTest(KESTROVIA_AUTOMATION=value):
                driver = self.driver(value)
                started = time.monotonic()
                try:
                    status, answer = driver.request("POST", "/session",
                                                    driver.capabilities(self.program_path),
                                                    timeout=REFUSAL_SECONDS)
                except TimeoutError:
                    status, answer = None, "no answer"
                self.assertNotEqual(status, 200, answer)
                self.assertLess(time.monotonic() - started, REFUSAL_SECONDS + 5)
                # The program itself runs: it refuses automation, it did not fail.
                window, _ = self.program_window(driver)
                self.assertEqual(self.session.x11.info(window)["title_bytes"],
                                 rig.TITLE.encode())
                driver.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
