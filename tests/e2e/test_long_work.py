"""End-to-end tests of long loads: Ctrl-C stops them and changes nothing, and a terminal
shows their progress. The scene comes through a FIFO that the test fills at its own pace, so
that the load is still running when the test acts.

Run by ctest like test_bench.py (same environment); the group is LongWorkTests.
"""

import json
import os
import pty
import select
import signal
import subprocess
import sys
import textwrap
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import BENCH, BenchTestCase  # noqa: E402

HEADER = b";; HMF V1.0 TEXT\n"
POLYLINE = (b"(Polyline " + b" ".join(b"(%d 0.5 -2.25)" % i for i in range(1000)) + b")\n")


def default_sigint():
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class LongWorkTests(BenchTestCase):
    def setUp(self):
        super().setUp()
        self.fifo = self.path("scene.hmf")
        os.mkfifo(self.fifo)

    def start(self, *args, stderr=subprocess.PIPE):
        return subprocess.Popen([BENCH, *args], stdout=subprocess.PIPE, stderr=stderr,
                                preexec_fn=default_sigint)

    def feed(self, chunks, pause):
        """Writes the chunks into the FIFO from a thread, pausing between them; the FIFO stays
        open until self.done is set."""
        self.done = threading.Event()
        self.reading = threading.Event()  # the bench has opened the FIFO and has bytes

        def writer():
            with open(self.fifo, "wb") as fifo:
                try:
                    for chunk in chunks:
                        fifo.write(chunk)
                        fifo.flush()
                        self.reading.set()
                        time.sleep(pause)
                    self.done.wait(30)
                except BrokenPipeError:
                    pass  # the bench stopped reading

        thread = threading.Thread(target=writer)
        thread.start()
        self.addCleanup(thread.join)
        self.addCleanup(self.done.set)

    def interrupt_while_reading(self, process):
        self.feed([HEADER, POLYLINE * 10], 0)
        self.assertTrue(self.reading.wait(30), "the bench never opened the scene")
        time.sleep(0.3)  # the bench now waits for more of the file
        process.send_signal(signal.SIGINT)
        try:
            return process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            self.fail("the load went on after Ctrl-C")

    def test_ctrl_c_stops_load_scene_with_keyboard_interrupt_and_keeps_the_scene(self):
        process = self.start("-c", textwrap.dedent(f"""
            import json, lumo
            before = lumo.render_ids()
            try:
                lumo.load_scene({self.fifo!r})
                outcome = "loaded"
            except KeyboardInterrupt:
                outcome = "interrupted"
            print(json.dumps([outcome, lumo.render_ids() == before, Hoops.Version() != ""]))
            """))
        out, err = self.interrupt_while_reading(process)
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(json.loads(out.decode().splitlines()[-1]), ["interrupted", True, True])

    def test_ctrl_c_during_a_scene_option_ends_the_bench_as_python_does(self):
        process = self.start("--scene", self.fifo, "-c", "print('ran')")
        out, err = self.interrupt_while_reading(process)
        self.assertEqual(process.returncode, -signal.SIGINT, err)
        self.assertEqual(out, b"")
        self.assertIn(b"KeyboardInterrupt", err)

    def slow_load(self, stderr):
        # About 12 MB over a second: longer than the progress line waits, and several reports.
        process = self.start("-c", f"import lumo; lumo.load_scene({self.fifo!r}); print('done')",
                             stderr=stderr)
        self.feed([HEADER] + [POLYLINE * 20] * 20, 0.05)
        return process

    def test_a_terminal_shows_the_progress_line_and_it_is_cleared_at_the_end(self):
        master, slave = pty.openpty()
        process = self.slow_load(slave)
        os.close(slave)
        self.done.set()
        shown = b""
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                break
            try:
                data = os.read(master, 65536)
            except OSError:
                break  # the bench closed the terminal
            if not data:
                break
            shown += data
        os.close(master)
        out, _ = process.communicate(timeout=30)
        self.assertEqual(out, b"done\n")
        self.assertRegex(shown, rb"loading .*scene\.hmf: [0-9.]+ MB, [0-9.]+ MB/s")
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-80:])

    def test_no_progress_line_when_stderr_is_no_terminal(self):
        process = self.slow_load(subprocess.PIPE)
        self.done.set()
        out, err = process.communicate(timeout=30)
        self.assertEqual((out, err), (b"done\n", b""))


if __name__ == "__main__":
    unittest.main()
