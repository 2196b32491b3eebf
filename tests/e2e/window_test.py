"""The real program's window, under a bare Xvfb and under a real window
manager (openbox): how it lands, how large it is and may become, and how the
process ends when it is closed or told to quit."""

import os
import signal
import unittest

import e2e_rig as rig

WIDTH, HEIGHT = 1360, 860
MIN_WIDTH, MIN_HEIGHT = 960, 640


def truncated_half(length):
    """Half of a length, truncated towards zero as the centring rule does."""
    return int(length / 2)


class WindowCase(unittest.TestCase):
    """One configuration of screen, window manager and scale."""

    window_manager = None
    screen = (rig.SCREEN_WIDTH, rig.SCREEN_HEIGHT)
    margins = None          # the window manager's free edges: top, bottom, left, right
    scale = 1               # GDK_SCALE
    work_area = (0, 0, rig.SCREEN_WIDTH, rig.SCREEN_HEIGHT)

    def setUp(self):
        self.program_path = rig.required_path("KESTROVIA_E2E_PROGRAM")
        self.session = rig.Session(self.window_manager, self.screen, self.margins)
        self.addCleanup(self.session.close)

    def start(self):
        env = {"GDK_SCALE": str(self.scale)} if self.scale != 1 else None
        program = self.session.start([self.program_path], env=env)
        window, _ = self.session.watch.wait_map(program.pid)
        return program, window

    def settled_info(self, window):
        """The window's facts once a window manager has framed it."""
        if self.window_manager is None:
            return self.session.x11.info(window)
        return rig.wait_until(
            lambda: (lambda info: info if "frame_extents" in info and info["viewable"]
                     else None)(self.session.x11.info(window)),
            "the window manager to frame the window")


class Placement:
    """Where the window lands and how large it may be."""

    def test_window_lands_centred_with_its_frame(self):
        program, window = self.start()
        info = self.settled_info(window)
        s = self.scale

        # The work area the window manager publishes is the one this case set up.
        root = self.session.x11.root()
        if self.window_manager is not None:
            self.assertEqual(tuple(root["workarea"]), self.work_area)

        self.assertEqual((info["width"], info["height"]), (WIDTH * s, HEIGHT * s))
        self.assertEqual((info.get("min_width"), info.get("min_height")),
                         (MIN_WIDTH * s, MIN_HEIGHT * s))

        left, right, top, _bottom = info.get("frame_extents", (0, 0, 0, 0))
        if self.window_manager is not None:
            self.assertGreater(top, 0, "the window manager put no title bar on the window")
        # The frame-inclusive window (whole frame across, only its top part
        # down) centred on the work area, in physical pixels.
        area_x, area_y, area_width, area_height = self.work_area
        expected_x = area_x + truncated_half(area_width - (info["width"] + left + right))
        expected_y = area_y + truncated_half(area_height - (info["height"] + top))
        frame_x, frame_y = info["x"] - left, info["y"] - top
        # GTK 3 places windows in whole logical pixels.
        self.assertLess(abs(frame_x - expected_x), s, (frame_x, expected_x))
        self.assertLess(abs(frame_y - expected_y), s, (frame_y, expected_y))

        # One window, the program's own.
        mine = [w for w, pid, _ in self.session.x11.mapped_windows() if pid == program.pid]
        self.assertEqual(mine, [window])

    def test_window_manager_holds_the_minimum_size(self):
        if self.window_manager is None:
            self.skipTest("without a window manager nothing holds a size request to the hints")
        _, window = self.start()
        self.settled_info(window)
        s = self.scale
        self.session.x11.resize(window, 400, 300)

        size = rig.wait_until(
            lambda: (lambda info: (info["width"], info["height"])
                     if (info["width"], info["height"]) != (WIDTH * s, HEIGHT * s) else None)(
                self.session.x11.info(window)),
            "the window manager to answer the resize request")
        self.assertEqual(size, (MIN_WIDTH * s, MIN_HEIGHT * s))


class Lifecycle:
    """What the window carries and how the process ends with it."""

    def test_window_carries_its_title_icon_and_close_protocol(self):
        _, window = self.start()
        info = self.session.x11.info(window)

        self.assertEqual(info["title_type"], "UTF8_STRING")
        self.assertEqual(info["title_bytes"], rig.TITLE.encode())
        self.assertEqual(len(info["title_bytes"]), 32)
        self.assertIn("WM_DELETE_WINDOW", info["protocols"])

        width, height, rgba = rig.png_rgba(os.path.join(rig.required_path("KESTROVIA_E2E_ICONS"),
                                                        "32x32.png"))
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(info.get("icon"), rig.net_wm_icon_from_rgba(width, height, rgba))

    def test_close_ends_the_process_with_status_0(self):
        program, window = self.start()
        if self.window_manager is None:
            self.session.x11.close(window)
        else:
            # The window manager's own close: it sends WM_DELETE_WINDOW.
            self.settled_info(window)
            self.session.x11.wm_close(window)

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


class BareXvfbTest(WindowCase, Placement, Lifecycle):
    def test_lands_where_the_plain_arithmetic_puts_it(self):
        # No window manager, no frame: 1360x860 centred on 1920x1080.
        _, window = self.start()
        info = self.session.x11.info(window)
        self.assertEqual((info["x"], info["y"]), (280, 110))
        self.assertNotIn("frame_extents", info)


class OpenboxTest(WindowCase, Placement, Lifecycle):
    window_manager = "openbox"

    def test_window_manager_offers_every_window_function(self):
        _, window = self.start()
        info = self.settled_info(window)
        # Openbox offers minimising, maximising and closing whatever a window
        # asks: the window's own hints show that it keeps them.
        self.assertEqual(rig.motif_functions(info), rig.MWM_EVERY_FUNCTION, info.get("motif_hints"))
        actions = set(info.get("allowed_actions", []))
        for action in ("MOVE", "RESIZE", "MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "CLOSE"):
            self.assertIn("_NET_WM_ACTION_" + action, actions)


class OpenboxScaleTwoTest(WindowCase, Placement):
    window_manager = "openbox"
    screen = (3840, 2160)
    scale = 2
    work_area = (0, 0, 3840, 2160)


class OpenboxSmallWorkAreaTest(WindowCase, Placement):
    window_manager = "openbox"
    # Room for panels on every side, none of them equal, so that centring on
    # the whole screen or on a mirrored area lands elsewhere.
    margins = (120, 40, 300, 20)
    work_area = (300, 120, 1600, 920)


if __name__ == "__main__":
    unittest.main(verbosity=2)
