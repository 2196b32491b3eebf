"""How the program stops when its context or its shell cannot be built:
exit status 101, the reports on standard error, and no window left behind.

Each build or harness mode comes from its own environment variable; ctest
registers a test only for the targets that exist."""

import os
import re
import signal
import subprocess
import time
import unittest

import e2e_rig as rig

THREAD_LINE = re.compile(r"^kestrovia: fatal error in thread '(?P<name>[^']*)' "
                         r"\(tid (?P<tid>\d+)\) at (?P<file>.+):(?P<line>\d+):(?P<column>\d+):$")
HINT_LINE = "kestrovia: set KESTROVIA_BACKTRACE=1 for a stack trace"
REQUIRED_VALUE = "an operation gave an error where a value was required: "


def fatal_reports(lines):
    """[(thread name, [message lines])] of the fatal reports among `lines`."""
    reports = []
    for line in lines:
        match = THREAD_LINE.match(line)
        if match:
            reports.append((match["name"], []))
        elif reports and line != HINT_LINE:
            reports[-1][1].append(line)
    return reports


class FailureRun(unittest.TestCase):
    def setUp(self):
        self.session = rig.Session()
        self.addCleanup(self.session.close)

    def run_to_end(self, argv):
        """Runs to its end; gives the exit status and the program's own stderr lines."""
        program = self.session.start(argv)
        status = program.wait()
        return program, status, rig.own_stderr_lines(program.stderr())

    def assert_no_window(self, program):
        # Any map would have reached the watch before the process ended.
        time.sleep(0.1)
        self.assertEqual([e for e in self.session.watch.events if e[2] == program.pid], [])


class ContextFailureTest(FailureRun):
    def test_context_failures_end_with_101_and_the_context_failure_line(self):
        builds = (("KESTROVIA_E2E_BAD_ADDRESS", "a start address that does not parse"),
                  ("KESTROVIA_E2E_BAD_VERSION", "a version that does not parse"))
        for variable, what in builds:
            with self.subTest(build=what):
                path = os.environ.get(variable)
                if not path:
                    self.skipTest(f"{variable} is not set: that build does not exist")
                program, status, lines = self.run_to_end([path])
                text = program.stderr()

                self.assertEqual(status, 101, text)
                reports = fatal_reports(lines)
                self.assertEqual(len(reports), 1, text)
                name, message = reports[0]
                # The context creation thread's report, not main's.
                self.assertEqual(len(name), 32, name)
                self.assertNotEqual(name, "main")
                self.assertIn("context", name)
                self.assertEqual(len(message), 2, text)
                self.assertTrue(message[0].startswith(REQUIRED_VALUE), message[0])
                self.assertGreater(len(message[0]), len(REQUIRED_VALUE))
                # The last line is main's: the context failed while being created.
                self.assertRegex(message[1], r"(?i)application context")
                self.assertIn(HINT_LINE, lines)
                self.assertTrue(text.startswith("\n"), text)
                self.assert_no_window(program)


class ShellFailureTest(FailureRun):
    def harness(self, mode):
        path = rig.required_path("KESTROVIA_E2E_SHELL_HARNESS")
        return self.run_to_end([path, mode])

    def one_fatal_report(self, mode):
        """Runs the harness in `mode` to 101 and one fatal report: (program, thread, message)."""
        program, status, lines = self.harness(mode)
        text = program.stderr()
        self.assertEqual(status, 101, text)
        reports = fatal_reports(lines)
        self.assertEqual(len(reports), 1, text)
        return program, *reports[0]

    def test_build_shell_on_another_thread_ends_with_101_before_any_window(self):
        program, name, message = self.one_fatal_report("off-main-thread")
        self.assertNotEqual(name, "main")
        self.assertRegex(" ".join(message), r"(?i)event loop.*main thread")
        self.assert_no_window(program)

    def test_a_failing_window_set_up_ends_with_101_and_the_setup_failure_message(self):
        program, name, message = self.one_fatal_report("duplicate-label")
        self.assertEqual(name, "main")
        self.assertTrue(message[0].startswith("Failed to setup app: "), program.stderr())
        self.assertGreater(len(message[0]), len("Failed to setup app: "))
        self.assertIn("main", message[0])

    def test_a_policy_that_cannot_be_sent_stops_set_up(self):
        program, name, message = self.one_fatal_report("policy-line-break")
        self.assertEqual(name, "main")
        self.assertEqual(message, ["Failed to setup app: the content-security policy holds a "
                                   "carriage return or line feed, which no response header can "
                                   "carry"], program.stderr())
        self.assert_no_window(program)

    def test_a_header_that_cannot_be_sent_is_left_out_with_a_line(self):
        path = rig.required_path("KESTROVIA_E2E_SHELL_HARNESS")
        program = self.session.start([path, "header-line-break"])
        self.session.watch.wait_map(program.pid)
        program.signal(signal.SIGTERM)

        self.assertEqual(program.wait(), 0, program.stderr())
        self.assertEqual(rig.own_stderr_lines(program.stderr()),
                         ["warning: the response header Access-Control-Allow-Credentials holds a "
                          "carriage return or line feed and is left out"])


class RuntimeMissingTest(unittest.TestCase):
    """The engine probe forced to fail: the error dialog, then the end."""

    def press(self, session, window, key):
        # No window manager: give the dialog the focus, then type through XTEST.
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window), "key", key],
                       env=session.env, check=True, timeout=rig.WAIT_SECONDS)

    def test_dialog_is_shown_and_each_dismissal_ends_the_process(self):
        path = rig.required_path("KESTROVIA_E2E_SHELL_HARNESS")
        for how in ("Escape", "Return", "close message"):
            with self.subTest(dismissed_by=how), rig.Session() as session:
                program = session.start([path, "runtime-missing"])
                dialog = session.watch.wait_for(
                    lambda kind, w, pid: kind == "map" and pid == program.pid
                    and session.x11.title(w) == b"Error",
                    "the dialog titled Error")[1]
                info = session.x11.info(dialog)
                # A dialog of its own, owned by no window.
                self.assertNotIn("transient_for", info)
                self.assertIn("WM_DELETE_WINDOW", info["protocols"])
                # It stands over exactly one window, the main one, shown with
                # nothing in it: no web view, so no engine process either.
                others = [(w, title) for w, pid, title in session.x11.mapped_windows()
                          if pid == program.pid and w != dialog]
                self.assertEqual([title for _, title in others], [rig.TITLE])
                self.assertEqual(rig.descendants(program.pid), [])

                if how == "close message":
                    session.x11.close(dialog)
                else:
                    self.press(session, dialog, how)
                status = program.wait()
                text = program.stderr()

                self.assertNotIn(status, (0, None), text)
                self.assertEqual(len(rig.own_stderr_lines(text)), 1, text)

    def test_sigterm_ends_the_process_while_the_dialog_is_open(self):
        path = rig.required_path("KESTROVIA_E2E_SHELL_HARNESS")
        with rig.Session() as session:
            program = session.start([path, "runtime-missing"])
            dialog = session.watch.wait_for(
                lambda kind, w, pid: kind == "map" and pid == program.pid
                and session.x11.title(w) == b"Error", "the dialog titled Error")[1]
            program.signal(signal.SIGTERM)
            self.assertEqual(program.wait(), 0, program.stderr())
            session.watch.wait_gone(dialog)


if __name__ == "__main__":
    unittest.main(verbosity=2)
