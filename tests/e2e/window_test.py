"""The real program's window under a bare Xvfb (no window manager): how it
lands, and how the process ends when it is closed or told to quit."""

import os
import signal
import unittest

import e2e_rig as rig


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.program_path = rig.required_path("KESTROVIA_E2E_PROGRAM")
        self.session = rig.Session()
        self.addCleanup(self.session.close)

    def start(self):
        program = self.session.start([self.program_path])
        window, _ = self.session.watch.wait_map(program.pid)
        return program, window

    def test_window_lands_as_defined(self):
        program, window = self.start()
        info = self.session.x11.info(window)

        self.assertEqual(info["title_type"], "UTF8_STRING")
        self.assertEqual(info["title_bytes"], rig.TITLE.encode())
        self.assertEqual(len(info["title_bytes"]), 32)
        self.assertEqual((info["width"], info["height"]), (1360, 860))
        # Centred on the 1920x1080 work area; no window manager adds a frame.
        self.assertEqual((info["x"], info["y"]), (280, 110))
        self.assertEqual((info.get("min_width"), info.get("min_height")), (960, 640))
        self.assertIn("WM_DELETE_WINDOW", info["protocols"])

        width, height, rgba = rig.png_rgba(os.path.join(rig.required_path("KESTROVIA_E2E_ICONS"),
                                                        "32x32.png"))
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(info.get("icon"), rig.net_wm_icon_from_rgba(width, height, rgba))

        # One window, the program's own.
        mine = [w for w, pid, _ in self.session.x11.mapped_windows() if pid == program.pid]
        self.assertEqual(mine, [window])

    def test_close_message_ends_the_process_with_status_0(self):
        program, window = self.start()
        self.session.x11.close(window)

        self.assertEqual(program.wait(), 0, program.stderr())
        self.assertEqual(rig.own_stderr_lines(program.stderr()), [])
        self.session.watch.wait_gone(window)
        # Without the automation switch the profile lives under XDG_DATA_HOME.
        self.assertTrue(os.path.isdir(self.session.home.profile_folder()))

    def test_quit_signals_end_the_process_with_status_0(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                program, _ = self.start()
                program.signal(number)

                self.assertEqual(program.wait(), 0, program.stderr())
                self.assertEqual(rig.own_stderr_lines(program.stderr()), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
