"""The real program's start: a quit while it is still starting, and main's own
failure rows (no display, a context creation thread that cannot start).

A signal can be held only from the program's first instruction on: while the
dynamic loader is still mapping the libraries (tens to hundreds of
milliseconds on a busy machine) the kernel's default action applies. So the
early-quit test waits until the signals are blocked and sends them from then
on, at several delays."""

import os
import signal
import time
import unittest

import e2e_rig as rig
from failure_test import HINT_LINE, THREAD_LINE

QUIT_SIGNALS = (signal.SIGTERM, signal.SIGINT)
CONTEXT_THREAD_STACK = 8 * 1024 * 1024
# The kernel keeps the first 15 bytes of the context creation thread's name.
CONTEXT_THREAD_KERNEL_NAME = "kestrovia-shell"
# The engine's helper processes, as the kernel names them (15 bytes).
ENGINE_PROCESSES = {"WebKitWebProces", "WebKitNetworkPr"}


def status_mask(pid, field):
    """A signal mask from /proc/<pid>/status ("SigBlk", ...), or None once gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1], 16)
    except OSError:
        pass
    return None


def blocks(mask, number):
    return bool(mask & (1 << (number - 1)))


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return None


def engine_processes(pid):
    """The pids of the engine's web and network processes below `pid`, once both run."""
    found = {}
    for child in rig.descendants(pid):
        name = command_name(child)
        if name in ENGINE_PROCESSES:
            found[name] = child
    return list(found.values()) if set(found) == ENGINE_PROCESSES else None


def group_gone(pid):
    try:
        os.killpg(pid, 0)
    except ProcessLookupError:
        return True
    return False


class StartupRun(unittest.TestCase):
    def setUp(self):
        self.program_path = rig.required_path("KESTROVIA_E2E_PROGRAM")
        self.session = rig.Session()
        self.addCleanup(self.session.close)

    def wait_ended_with_its_processes(self, program):
        """The exit status, once the program and every process of its group are gone."""
        status = program.wait()
        rig.wait_until(lambda: group_gone(program.pid),
                       f"the processes of program {program.pid} to end")
        return status


class EarlyQuitTest(StartupRun):
    def test_a_quit_while_starting_ends_with_status_0(self):
        for number in QUIT_SIGNALS:
            for delay in (0, 0.005, 0.05, 0.2):
                with self.subTest(signal=number.name, delay=delay):
                    program = self.session.start([self.program_path])
                    rig.wait_until(
                        lambda: blocks(status_mask(program.pid, "SigBlk") or 0, number)
                        or program.process.poll() is not None,
                        "the quit signals to be blocked", interval=0)
                    self.assertIsNone(program.process.poll(), program.stderr())
                    time.sleep(delay)
                    program.signal(number)

                    self.assertEqual(self.wait_ended_with_its_processes(program), 0,
                                     program.stderr())
                    self.assertEqual(rig.own_stderr_lines(program.stderr()), [])

    def test_the_engine_processes_start_without_the_block_and_end_with_the_program(self):
        program = self.session.start([self.program_path])
        self.session.watch.wait_map(program.pid)
        engine = rig.wait_until(lambda: engine_processes(program.pid),
                                "the engine's web and network processes")

        for pid in [program.pid, *engine]:
            mask = status_mask(pid, "SigBlk")
            for number in QUIT_SIGNALS:
                self.assertFalse(blocks(mask, number),
                                 f"{command_name(pid)} blocks {number.name}: {mask:#x}")
        program.signal(signal.SIGTERM)
        self.assertEqual(self.wait_ended_with_its_processes(program), 0, program.stderr())


class MainFailureTest(StartupRun):
    def run_to_end(self, env):
        program = rig.Program([self.program_path], env, self.session.home.root)
        self.addCleanup(program.stop)
        status = program.wait()
        return program, status

    def assert_one_report_from_main(self, program, message):
        """Standard error is main's fatal report with `message`, and nothing else."""
        text = program.stderr()
        lines = text.split("\n")
        self.assertEqual(len(lines), 5, text)
        self.assertEqual(lines[0], "", text)
        match = THREAD_LINE.match(lines[1])
        self.assertIsNotNone(match, text)
        self.assertEqual(match["name"], "main")
        self.assertEqual(int(match["tid"]), program.pid)
        # The file as it stands in the tree, not where the tree was built.
        self.assertEqual(match["file"], "src/main.cpp")
        self.assertEqual(lines[2:], [message, HINT_LINE, ""])

    def shim_env(self, **settings):
        env = self.session.home.env(self.session.xvfb.display)
        env["LD_PRELOAD"] = rig.required_path("KESTROVIA_E2E_THREAD_SHIM")
        # A sanitizer build wants its runtime first; the shim comes before it.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        env.update(settings)
        return env

    def test_without_a_display_the_start_up_failure_message_and_101(self):
        env = self.session.home.env(self.session.xvfb.display)
        del env["DISPLAY"]
        program, status = self.run_to_end(env)

        self.assertEqual(status, 101, program.stderr())
        self.assert_one_report_from_main(
            program, "Fehler beim Starten von Kestrovia: cannot open the display: is DISPLAY set?")

    def test_a_context_thread_that_cannot_start_gives_the_thread_start_report_and_101(self):
        program, status = self.run_to_end(
            self.shim_env(KESTROVIA_SHIM_FAIL_STACK=str(CONTEXT_THREAD_STACK)))

        self.assertEqual(status, 101, program.stderr())
        self.assert_one_report_from_main(
            program, "unable to create thread with 8MiB stack: error 11 (EAGAIN): Resource "
                     "temporarily unavailable")
        time.sleep(0.1)
        self.assertEqual([e for e in self.session.watch.events if e[2] == program.pid], [])

    def test_the_context_creation_thread_asks_for_8_mib_of_stack(self):
        log = os.path.join(self.session.home.root, "threads.txt")
        program = rig.Program([self.program_path], self.shim_env(KESTROVIA_SHIM_LOG=log),
                              self.session.home.root)
        self.addCleanup(program.stop)
        self.session.watch.wait_map(program.pid)
        program.signal(signal.SIGTERM)
        self.assertEqual(program.wait(), 0, program.stderr())

        with open(log) as threads:
            named = [line.rstrip("\n").split(" ", 2) for line in threads]
        context_threads = [int(stack) for pid, stack, name in named
                           if int(pid) == program.pid and name == CONTEXT_THREAD_KERNEL_NAME]
        self.assertEqual(context_threads, [CONTEXT_THREAD_STACK], named)


if __name__ == "__main__":
    unittest.main(verbosity=2)
