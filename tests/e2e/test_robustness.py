"""End-to-end tests of bad input that the graphics system, not the command, refuses, and of
saves that fail: what the user of lumo-script sees, and that the session goes on.

Run by ctest like test_bench.py (same environment); the groups are UnknownCommandTests,
OptionTextTests, FailingSaveTests and BusySceneTests.
"""

import json
import os
import resource
import signal
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import BENCH, BenchTestCase, results_of, run_code  # noqa: E402


def run_code_limited(code, limit):
    """Runs code in the bench with limit() applied to the bench's process before it starts."""
    return subprocess.run(
        [BENCH, "-c", textwrap.dedent(code)], capture_output=True, timeout=60,
        encoding="utf-8", errors="replace", preexec_fn=limit)


class UnknownCommandTests(BenchTestCase):
    def test_unknown_command_is_an_attribute_error_and_the_session_goes_on(self):
        process = run_code("""
            import json
            try:
                Hoops.SetLineWidht(2)
                error = None
            except AttributeError as caught:
                error = str(caught)
            print(json.dumps([error, Hoops.SetLineWidth(2)]))
            """)
        self.assertEqual(results_of(process),
                         ["module 'Hoops' has no attribute 'SetLineWidht'", True])


class OptionTextTests(BenchTestCase):
    """The option commands hand the text on as it is: a text the graphics system refuses sets
    nothing, the error display shows one line naming the call and the fault, and the command
    still returns True (it reports that the call was made)."""

    CASES = [
        # command, text, what the display line says
        ("SetRenderingOpts", "sparkles", 'unknown rendering option "sparkles"'),
        ("SetRenderingOpts", "anti-alias = (lines = on", "missing ')'"),
        ("SetRenderingOpts", "simple shadow = (blurring = soft)", "must be a number"),
        ("SetHeuristics", "= on", "missing option name"),
        ("SetHeuristics", "quick moves = teleport", "quick moves"),
        ("SetHeuristics", "culling = " + "(" * 100000, "nested deeper than 64 levels"),
    ]

    def test_each_refused_text(self):
        process = run_code(f"""
            import json
            key = lumo.picture_key()
            Hoops.SetRenderingOpts("anti-alias = (lines = on)")
            Hoops.SetHeuristics("backplane culling")
            held = [lumo.hoops.show_rendering_options(key), lumo.hoops.show_heuristics(key)]
            out = []
            for command, text, _ in json.loads({json.dumps(json.dumps(self.CASES))}):
                result = getattr(Hoops, command)(text)
                out.append([result, [lumo.hoops.show_rendering_options(key),
                                     lumo.hoops.show_heuristics(key)] == held,
                            lumo.hoops.open_depth()])
            print(json.dumps(out))
            """)
        lines = process.stderr.splitlines()
        self.assertEqual(len(lines), len(self.CASES), process.stderr)
        for (command, text, message), line, result in zip(self.CASES, lines, results_of(process)):
            with self.subTest(command=command, text=text[:40]):
                self.assertEqual(result, [True, True, 0])
                function = {"SetRenderingOpts": "HC_Set_Rendering_Options",
                            "SetHeuristics": "HC_Set_Heuristics"}[command]
                self.assertTrue(line.startswith(f"HOOPS error in {function}: "), line)
                self.assertIn(message, line)
                self.assertLess(len(line), 300)  # a long text is shortened in the line

    def test_errors_switched_off_show_nothing(self):
        process = run_code("""
            import json
            print(json.dumps([Hoops.ShowErrors(False), Hoops.SetRenderingOpts("sparkles"),
                              Hoops.ShowErrors(True), Hoops.SetRenderingOpts("sparkles")]))
            """)
        self.assertEqual(results_of(process), [True, True, True, True])
        self.assertEqual(process.stderr.count("\n"), 1, process.stderr)


class FailingSaveTests(BenchTestCase):
    """A save that cannot be made raises RuntimeError naming the file and the reason; an existing
    file is left as it was and no temporary file stays behind."""

    def save(self, name):
        return run_code(f"""
            import json
            try:
                result = Hoops.SaveHMF({name!r})
                error = None
            except (RuntimeError, ValueError) as caught:
                result, error = None, [type(caught).__name__, str(caught)]
            print(json.dumps([result, error, lumo.hoops.open_depth(), Hoops.SetLineWidth(2)]))
            """)

    def test_unwritable_targets(self):
        os.mkdir(self.path("folder.hmf"))
        cases = [
            (self.path("missing/scene.hmf"), "No such file or directory"),
            (self.path("folder.hmf"), "Is a directory"),
        ]
        for name, reason in cases:
            with self.subTest(name=name):
                result, error, depth, works = results_of(self.save(name))
                self.assertIsNone(result)
                self.assertEqual(error, ["RuntimeError",
                                         f'cannot write the metafile "{name}": {reason}'])
                self.assertEqual([depth, works], [0, True])
        self.assertEqual(os.listdir(self.folder.name), ["folder.hmf"])
        self.assertEqual(os.listdir(self.path("folder.hmf")), [])

    def test_write_that_fails_midway_keeps_the_old_file(self):
        target = self.path("scene.hmf")
        with open(target, "w", encoding="utf-8") as file:
            file.write("the old file\n")

        def limit_file_size():
            # Writes past 64 bytes fail with EFBIG instead of killing the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

        process = run_code_limited(f"""
            import json
            try:
                Hoops.SaveHMF({target!r})
                error = None
            except RuntimeError as caught:
                error = str(caught)
            print(json.dumps([error, Hoops.SetLineWidth(2)]))
            """, limit_file_size)
        error, works = results_of(process)
        self.assertEqual(error, f'cannot write the metafile "{target}": File too large')
        self.assertTrue(works)
        self.assertEqual(os.listdir(self.folder.name), ["scene.hmf"])
        with open(target, encoding="utf-8") as file:
            self.assertEqual(file.read(), "the old file\n")

    def test_names_without_a_file_name_form(self):
        for name in ("sc\u0100ne.hmf", "scene\0.hmf"):
            with self.subTest(name=ascii(name)):
                result, error, depth, works = results_of(self.save(self.path(name)))
                self.assertIsNone(result)
                self.assertEqual(error, ["RuntimeError", 'Error: "Hoops.saveHMF" - file name has '
                                                         'characters that cannot be saved'])
                self.assertEqual([depth, works], [0, True])
        self.assertEqual(os.listdir(self.folder.name), [])


class BusySceneTests(BenchTestCase):
    """Python code that runs while the graphics system is inside a save, a load or a command
    (sys.stderr's methods, signal handlers, other threads) cannot change the scene under it:
    such a change is refused with RuntimeError, and the work goes on or stops whole."""

    def test_changes_from_python_inside_a_save_a_load_or_the_error_display(self):
        # A save and a load ask sys.stderr.isatty() when they start (for the progress line);
        # the error display calls sys.stderr.write(). Each stand-in tries a change there.
        changes = {
            "lumo.load_scene": 'lumo.load_scene("small.hmf")',
            "lumo.hoops.delete_by_key": "lumo.hoops.delete_by_key(lumo.render_ids()[-1][-1])",
            "Hoops.SetLineWidth": "Hoops.SetLineWidth(3)",
            "lumo.set_view": 'lumo.set_view("none")',
            "lumo.load_scene in another thread": 'in_thread(lambda: lumo.load_scene("small.hmf"))',
        }
        works = {
            "save": ("isatty", 'Hoops.SaveHMF("out.hmf")', 'a save of "out.hmf" (Hoops.SaveHMF)'),
            "load": ("isatty", 'lumo.load_scene("scene.hmf")',
                     'a load of "scene.hmf" (lumo.load_scene)'),
            "error display": ("write", 'Hoops.SetRenderingOpts("sparkles")',
                              "a call of Hoops.SetRenderingOpts"),
        }
        self.write("small.hmf", ";; HMF V1.0 TEXT\n(Marker (0 0 0))\n")
        self.write("scene.hmf", ';; HMF V1.0 TEXT\n(Segment "a" (Marker (1 2 3)))\n')
        for work, (method, call, running) in works.items():
            for change, code in changes.items():
                with self.subTest(work=work, change=change):
                    process = run_code(f"""
                        import json, sys, threading
                        def in_thread(change):
                            failures = []
                            def run():
                                try:
                                    change()
                                except RuntimeError as error:
                                    failures.append(error)
                            thread = threading.Thread(target=run)
                            thread.start()
                            thread.join()
                            if failures:
                                raise failures[0]
                        tried = []
                        class Stderr:
                            def {method}(self, *args):
                                if not tried:
                                    try:
                                        {code}
                                        tried.append("changed")
                                    except RuntimeError as error:
                                        tried.append(str(error))
                                return True if "{method}" == "isatty" else 0
                            def __getattr__(self, name):
                                return getattr(sys.__stderr__, name)
                        before = lumo.render_ids()
                        sys.stderr = Stderr()
                        result = {call}
                        sys.stderr = sys.__stderr__
                        print(json.dumps([tried, result, len(before), len(lumo.render_ids()),
                                          lumo.hoops.show_line_weight(lumo.picture_key())]))
                        """, cwd=self.folder.name)
                    tried, result, before, after, weight = results_of(process)
                    function = change.split()[0]
                    self.assertEqual(tried, [f"{function}: {running} is in progress; the scene "
                                             "cannot change until it has returned"])
                    self.assertEqual([result, weight], [None if work == "load" else True, None])
                    # The load put its one marker in; the others left the built-in scene.
                    self.assertEqual(after, 2 if work == "load" else before)
                    if work == "save":
                        with open(self.path("out.hmf"), encoding="utf-8") as saved:
                            self.assertIn('(Segment "1"', saved.read())

    def test_a_signal_handler_that_loads_a_scene_while_a_save_runs(self):
        # The alarm comes while the save writes (about 30 MB): the save stops whole with the
        # handler's error, or it had already finished and the load then ran.
        process = run_code("""
            import lumo, signal
            points = " (0.123456 1.234567 2.345678)" * 25000
            with open("big.hmf", "w") as scene:
                scene.write(";; HMF V1.0 TEXT\\n")
                for i in range(40):
                    scene.write(f'(Segment "s{i}" (Polyline{points}))\\n')
            with open("small.hmf", "w") as scene:
                scene.write(";; HMF V1.0 TEXT\\n(Marker (0 0 0))\\n")
            lumo.load_scene("big.hmf")
            signal.signal(signal.SIGALRM, lambda *a: lumo.load_scene("small.hmf"))
            signal.setitimer(signal.ITIMER_REAL, 0.02)
            try:
                print(Hoops.SaveHMF("out.hmf"))
            except RuntimeError as error:
                print(error)
            """, cwd=self.folder.name)
        self.assertEqual(process.returncode, 0, process.stderr)
        if process.stdout == "True\n":
            with open(self.path("out.hmf"), encoding="utf-8") as saved:
                self.assertEqual(saved.read().count('(Segment "s'), 40)
        else:
            self.assertEqual(process.stdout, 'lumo.load_scene: a save of "out.hmf" '
                             "(Hoops.SaveHMF) is in progress; the scene cannot change until it "
                             "has returned\n")
            self.assertFalse(os.path.exists(self.path("out.hmf")))



class HugeNumbersTests(BenchTestCase):
    def test_numbers_beyond_every_range_name_the_function_and_argument(self):
        # 10**5000 has more digits than Python writes in decimal; 10**400 is beyond float.
        cases = [
            ("Hoops.SetLineWidth(10**5000)", "OverflowError",
             'Hoops.SetLineWidth: argument "width" expects int, an int of 16610 bits is out of '
             "range"),
            ("Hoops.ValidateRenderId([1, 10**5000])", "OverflowError",
             'Hoops.ValidateRenderId: argument "renderid" expects list of ids, an int of 16610 '
             "bits at position 1 is out of range (0..18446744073709551615)"),
            ('lumo.snapshot("x.png", 8, 10**5000)', "ValueError",
             "lumo.snapshot: height must be from 1 to 16384, not an int of 16610 bits"),
            ("lumo.hoops.show_line_weight(-10**5000)", "OverflowError",
             'lumo.hoops.show_line_weight: argument "key" an int of 16610 bits is outside the '
             "64-bit range of keys"),
            ("lumo.set_camera(position=(10**400, 0, 0))", "OverflowError",
             "lumo.set_camera: position holds 1000"),
            ("lumo.set_camera(position=(1e308, 0, 0), target=(-1e308, 0, 0))", "ValueError",
             "lumo.set_camera: the camera's position has a coordinate beyond the renderer's range"),
        ]
        process = run_code(f"""
            import json
            out = []
            for code, _, _ in {[case[:1] + (None, None) for case in cases]!r}:
                try:
                    exec(code)
                    out.append(None)
                except Exception as error:
                    out.append([type(error).__name__, str(error)])
            print(json.dumps(out))
            """)
        for (code, kind, message), result in zip(cases, results_of(process)):
            with self.subTest(code=code):
                self.assertEqual(result[0], kind)
                self.assertTrue(result[1].startswith(message), result[1])
                self.assertLess(len(result[1]), 300)


if __name__ == "__main__":
    unittest.main()
