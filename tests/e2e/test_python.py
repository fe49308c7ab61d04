"""End-to-end tests of lumo-script as the Python its users run scripts in: Python's interpreter
options, children started through sys.executable, the console fed from a pipe, exit statuses,
and Python's protocols (__spec__, signatures, sys.stderr, PYTHONSTARTUP).

Run by ctest like test_bench.py (same environment); the groups are InterpreterOptionsTests,
ChildrenTests, ConsoleInputTests, ExitStatusTests and ProtocolsTests.
"""

import json
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_bench  # noqa: E402
from test_bench import (BENCH, PLUGIN, PROBE_PLUGIN, SOURCE_DIR,  # noqa: E402
                        BenchTerminal, BenchTestCase, results_of)

# The environment of the runs here has no PYTHON* variables, so that sys.flags shows the
# options alone (a test environment may set PYTHONDONTWRITEBYTECODE, say).
CLEAN_ENV = {name: value for name, value in os.environ.items()
             if not name.startswith(("PYTHON", "LUMO_SCRIPT_"))}


def in_clean_env(kwargs):
    """The runs here: CLEAN_ENV and an empty stdin unless a test says otherwise."""
    kwargs.setdefault("stdin", "")
    kwargs.setdefault("base_env", CLEAN_ENV)
    return kwargs


def run(*args, **kwargs):
    return test_bench.run(*args, **in_clean_env(kwargs))


def run_code(code, *options, **kwargs):
    return test_bench.run_code(code, *options, **in_clean_env(kwargs))


PRINT_FLAGS = """
    import json, sys
    names = ("dont_write_bytecode", "ignore_environment", "isolated", "no_user_site", "no_site",
             "optimize", "quiet", "verbose", "inspect", "interactive", "bytes_warning",
             "safe_path", "dev_mode")
    print(json.dumps([{name: int(getattr(sys.flags, name)) for name in names},
                      sys.warnoptions, sys._xoptions, sys.stdout.write_through]))
    """


class InterpreterOptionsTests(BenchTestCase):
    def test_standard_input_script_and_version_lines_as_python3_gives_them(self):
        # What tools that start sys.executable as python3 rely on.
        python, graphics = results_of(run(
            "-c", "import sys, json; print(json.dumps([sys.version.split()[0], Hoops.Version()]))"))
        version = "Python " + python
        script = "import sys; print(repr(__file__), repr(sys.path[0]), sys.argv, Hoops.Version())"
        cases = [
            (["-", "a"], script, 0, f"'<stdin>' '' ['-', 'a'] {graphics}\n"),
            (["-"], "raise KeyError(1)\n", 1, ""),
            (["-V"], "", 0, version + "\n"),
        ]
        for args, stdin, status, stdout in cases:
            with self.subTest(args=args):
                process = run(*args, stdin=stdin)
                self.assertExit(process, status)
                self.assertEqual(process.stdout, stdout)
        self.assertIn('File "<stdin>", line 1', run("-", stdin="raise KeyError(1)\n").stderr)
        lines = run("--version").stdout.splitlines()
        self.assertEqual([lines[0].split()[0], lines[-1]], ["lumo-script", version])

    def flags_with(self, *options):
        process = run_code(PRINT_FLAGS, *options)
        flags, warnings, xoptions, write_through = results_of(process)
        return flags, warnings, xoptions, write_through

    def test_each_option_has_pythons_meaning_in_sys_flags(self):
        cases = [
            # options, the flags they set (all others stay 0)
            (["-B"], {"dont_write_bytecode": 1}),
            (["-E"], {"ignore_environment": 1}),
            (["-I"], {"isolated": 1, "ignore_environment": 1, "no_user_site": 1,
                      "safe_path": 1}),
            (["-s"], {"no_user_site": 1}),
            (["-S"], {"no_site": 1}),
            (["-O"], {"optimize": 1}),
            (["-OO"], {"optimize": 2}),
            (["-O", "-O"], {"optimize": 2}),
            (["-q"], {"quiet": 1}),
            (["-bb"], {"bytes_warning": 2}),
            (["-P"], {"safe_path": 1}),
            (["-X", "dev"], {"dev_mode": 1}),
            (["-BsqO"], {"dont_write_bytecode": 1, "no_user_site": 1, "quiet": 1,
                         "optimize": 1}),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                flags, _, _, _ = self.flags_with(*options)
                self.assertEqual({name: value for name, value in flags.items() if value},
                                 expected)

    def test_warning_and_implementation_options_and_unbuffered_output(self):
        _, warnings, xoptions, write_through = self.flags_with(
            "-W", "error::DeprecationWarning", "-Wignore", "-X", "importtime=0", "-Xfoo",
            "--view", "plain", "-u")
        self.assertEqual(warnings, ["error::DeprecationWarning", "ignore"])
        self.assertEqual(xoptions, {"importtime": "0", "foo": True})
        self.assertTrue(write_through)
        process = run_code("import warnings; warnings.warn('old', DeprecationWarning)",
                           "-W", "error::DeprecationWarning")
        self.assertExit(process, 1)
        self.assertIn("DeprecationWarning: old", process.stderr)

    def test_orig_argv_is_the_whole_command_line(self):
        code = "import sys, json; print(json.dumps([sys.orig_argv, sys.argv]))"
        process = run("-B", "--view", "plain", "-c", code, "x", "-O")
        self.assertEqual(results_of(process),
                         [[BENCH, "-B", "--view", "plain", "-c", code, "x", "-O"],
                          ["-c", "x", "-O"]])

    def test_a_child_given_the_parents_flags_accepts_them_and_has_the_same(self):
        # What multiprocessing and subprocess users pass to sys.executable: if the bench
        # refused any of it, a pool would restart its dying workers for ever.
        code = """
            import json, subprocess, sys
            args = subprocess._args_from_interpreter_flags()
            child = subprocess.run([sys.executable, *args, "-c", "import sys; print(sys.flags)"],
                                   capture_output=True, text=True, timeout=60)
            print(json.dumps([args, child.returncode, child.stderr, child.stdout.strip(),
                              str(sys.flags)]))
            """
        for options in (["-BEsOOq", "-bb", "-Wdefault", "-Xfaulthandler"], ["-I", "-S", "-u"]):
            with self.subTest(options=options):
                args, status, errors, child_flags, parent_flags = results_of(
                    run_code(code, *options))
                self.assertTrue(args)
                self.assertEqual((status, errors), (0, ""))
                self.assertEqual(child_flags, parent_flags)

    def test_module_option_runs_a_module_as_python_does(self):
        package = os.path.join(self.folder.name, "tool")
        os.mkdir(package)
        self.write("tool/__init__.py", "")
        self.write("tool/__main__.py", """\
            import json, sys
            print(json.dumps([__name__, sys.argv, sys.path[0], Hoops.setShadow(True)]))
            """)
        self.write("single.py", "import sys; print(sys.argv[1:], __name__)\n")
        name, argv, first_path, shadow = results_of(
            run("-m", "tool", "a", "--view", cwd=self.folder.name))
        self.assertEqual(name, "__main__")
        self.assertEqual(argv, [os.path.join(package, "__main__.py"), "a", "--view"])
        self.assertEqual(os.path.realpath(first_path), os.path.realpath(self.folder.name))
        self.assertTrue(shadow)
        process = run("-msingle", "x", cwd=self.folder.name)
        self.assertEqual(process.stdout, "['x'] __main__\n")
        process = run("-m", "no_such_module", cwd=self.folder.name)
        self.assertExit(process, 1)
        self.assertIn("No module named no_such_module", process.stderr)

    def test_inspect_option_opens_the_console_after_the_program(self):
        process = run("-i", "-c", "x = 42", stdin="print(x * 2)\n")
        self.assertExit(process, 0)
        self.assertEqual(process.stdout, "84\n")
        # A raise or a sys.exit in the program is shown, and the console follows all the same.
        script = self.write("fails.py", "y = 5\nraise SystemExit(3)\n")
        process = run("-i", script, stdin="print(y + 1)\n")
        self.assertExit(process, 0)
        self.assertEqual(process.stdout, "6\n")
        self.assertIn("SystemExit: 3", process.stderr)
        process = run("-c", "import os; os.environ['PYTHONINSPECT'] = '1'", stdin="print(7)\n")
        self.assertEqual(process.stdout, "7\n")

    def test_usage_errors_for_pythons_options(self):
        cases = [
            (["-Z"], "unknown option '-Z'"),
            (["-BZ"], "unknown option '-Z' in '-BZ'"),
            (["-W"], "option -W needs a warning filter"),
            (["-X"], "option -X needs an implementation option"),
            (["-m"], "option -m needs a module name"),
            (["-Bc"], "option -c needs the code to run"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                process = run(*args)
                self.assertExit(process, 2)
                self.assertIn(message, process.stderr)


class ChildrenTests(BenchTestCase):
    WORKERS = """\
        import concurrent.futures, json, multiprocessing, os, sys

        def work(width):
            try:
                shadow = Hoops.setShadow(True)
            except RuntimeError as error:
                shadow = str(error)
            return {"pid": os.getpid(), "line width": Hoops.SetLineWidth(width) if shadow is True
                    else None, "shadow": shadow, "plugins": [p[0] for p in lumo.plugins()],
                    "flags": [sys.flags.dont_write_bytecode, sys.flags.optimize]}

        if __name__ == "__main__":
            spawn = multiprocessing.get_context("spawn")
            with spawn.Pool(2) as pool:
                pooled = pool.map(work, [1, 2, 3])
            lumo.set_view("hoops")
            with concurrent.futures.ProcessPoolExecutor(2, mp_context=spawn) as executor:
                executed = list(executor.map(work, [4, 5]))
            print(json.dumps([os.getpid(), [p[0] for p in lumo.plugins()], pooled, executed]))
        """

    def test_spawn_pool_and_process_pool_workers_are_bench_sessions_like_the_parent(self):
        script = self.write("workers.py", self.WORKERS)
        process = run("-B", "-O", "--plugin", PLUGIN, "--plugin", PROBE_PLUGIN,
                      "--view", "plain", script, timeout=120)
        parent, plugins, pooled, executed = results_of(process)
        self.assertEqual(len(plugins), 3)  # the script engine and the two plug-ins
        for result in pooled + executed:
            self.assertNotEqual(result["pid"], parent)
            self.assertEqual(result["plugins"], plugins)
            self.assertEqual(result["flags"], [1, 1])
        # The pool's workers started while the parent's view was a plain one; the executor's
        # after the parent made it the HOOPS view again.
        self.assertEqual({r["shadow"] for r in pooled},
                         {'Error: "Hoops.setShadow" - not a HOOPS view'})
        self.assertEqual([(r["shadow"], r["line width"]) for r in executed],
                         [(True, True), (True, True)])

    def test_a_spawn_pool_from_code_ends_with_its_result(self):
        process = run("-c", 'import multiprocessing as mp; mp.set_start_method("spawn"); '
                            'print(mp.Pool(1).map(abs, [-1]))')
        self.assertExit(process, 0)
        self.assertEqual((process.stdout, process.stderr), ("[1]\n", ""))

    def test_any_plugin_path_reaches_the_child(self):
        folder = os.path.join(self.folder.name, "odd:name%3A here")
        os.mkdir(folder)
        link = os.path.join(folder, os.path.basename(PLUGIN))
        os.symlink(PLUGIN, link)
        code = """
            import json, subprocess, sys
            child = subprocess.run([sys.executable, "-c", "print(Hoops.Version())"],
                                   capture_output=True, text=True, timeout=60)
            print(json.dumps([child.returncode, child.stderr, child.stdout.strip(),
                              Hoops.Version()]))
            """
        status, errors, child_version, version = results_of(run_code(code, "--plugin", link))
        self.assertEqual((status, errors, child_version), (0, "", version))

    def test_a_bad_hand_down_is_a_usage_error(self):
        cases = [
            ("LUMO_SCRIPT_VIEW", "sideways", "LUMO_SCRIPT_VIEW: unknown kind 'sideways'"),
            ("LUMO_SCRIPT_PLUGINS", "a%zz", "LUMO_SCRIPT_PLUGINS: bad escape at position 1"),
            ("LUMO_SCRIPT_PLUGINS", ":", "LUMO_SCRIPT_PLUGINS: path 1 of 2 is empty"),
            ("LUMO_SCRIPT_PLUGINS", "P:", "LUMO_SCRIPT_PLUGINS: path 2 of 2 is empty"),
            ("LUMO_SCRIPT_PLUGINS", ":P", "LUMO_SCRIPT_PLUGINS: path 1 of 2 is empty"),
        ]
        for variable, value, message in cases:
            with self.subTest(variable=variable, value=value):
                process = run("-c", "pass", env={variable: value})
                self.assertExit(process, 2)
                self.assertIn(message, process.stderr)


class ConsoleInputTests(BenchTestCase):
    def test_a_final_block_runs_without_a_blank_line_after_it(self):
        process = run(stdin="for i in range(2):\n    print(i)\n")
        self.assertExit(process, 0)
        self.assertEqual(process.stdout, "0\n1\n")
        process = run(stdin="def f():\n    return 5\nprint(f())")  # not even a line feed
        self.assertEqual(process.stdout, "")  # a block ends at a blank line, as at the prompt
        self.assertIn("SyntaxError", process.stderr)

    def test_off_a_terminal_a_statement_that_raised_makes_the_status_1(self):
        cases = [
            ("raise ValueError\nprint('after')\n", "ValueError"),
            ("print('before' +)\nprint('after')\n", "SyntaxError"),
            ("raise KeyboardInterrupt\nprint('after')\n", "KeyboardInterrupt"),
            ("print('after')\nif True:\n", "IndentationError"),  # left open at the end
        ]
        for stdin, error in cases:
            with self.subTest(stdin=stdin):
                process = run(stdin=stdin)
                self.assertExit(process, 1)
                self.assertIn(error, process.stderr)
                self.assertIn("after", process.stdout)
        process = run(stdin="import sys\nraise ValueError\nsys.exit(0)\n")
        self.assertExit(process, 0)  # sys.exit's status is the status

    def test_on_a_terminal_the_status_stays_0_after_a_raise(self):
        with BenchTerminal("-q", env=CLEAN_ENV) as terminal:
            self.assertTrue(terminal.read_past(b">>> "), terminal.output)
            terminal.type(b"1 / 0\n")
            self.assertTrue(terminal.read_past(b"ZeroDivisionError"), terminal.output)
            self.assertTrue(terminal.read_past(b">>> "), terminal.output)
            terminal.type(b"\x04")
            self.assertEqual(terminal.process.wait(timeout=30), 0, terminal.output)

    def test_startup_file_is_read_as_python_reads_it(self):
        startup = self.write("startup.py", "print('startup ran'); y = 7\n")
        with_startup = {"PYTHONSTARTUP": startup}
        # An interactive console (-i here, a terminal otherwise) reads it first.
        process = run("-i", stdin="print(y)\n", env=with_startup)
        self.assertEqual(process.stdout, "startup ran\n7\n")
        # Not off a terminal without -i, not under -E, not in the console after a program.
        for args in ([], ["-i", "-E"], ["-i", "-c", "pass"]):
            with self.subTest(args=args):
                process = run(*args, stdin="print('y' in dir())\n", env=with_startup)
                self.assertEqual(process.stdout, "False\n")
        # A file that is missing or raises is shown, and the console starts all the same.
        for text, error in ((None, "FileNotFoundError"), ("1 / 0\n", "ZeroDivisionError")):
            with self.subTest(error=error):
                path = self.path("missing.py") if text is None else self.write("bad.py", text)
                process = run("-i", stdin="print('console')\n", env={"PYTHONSTARTUP": path})
                self.assertEqual(process.stdout, "console\n")
                self.assertIn(error, process.stderr)


class ExitStatusTests(BenchTestCase):
    def test_sys_exit_follows_pythons_rules_for_every_value(self):
        cases = [
            # the value given to sys.exit, the status, what stderr says
            ("None", 0, ""), ("0", 0, ""), ("3", 3, ""), ("-1", 255, ""), ("256", 0, ""),
            ("2**40 + 7", 7, ""), ("2**63", 255, ""), ("-(2**100)", 255, ""), ("True", 1, ""),
            ("'bye'", 1, "bye"), ("[1, 'a']", 1, "[1, 'a']"), ("ValueError('x')", 1, "x"),
        ]
        for value, status, message in cases:
            with self.subTest(value=value):
                process = run("-c", f"import sys; sys.exit({value})")
                self.assertExit(process, status)
                self.assertEqual(process.stderr.strip(), message)
        process = run("-c", "raise SystemExit(1, 2)")
        self.assertEqual((process.returncode, process.stderr), (1, "(1, 2)\n"))

    def test_an_uncaught_keyboard_interrupt_ends_the_bench_by_sigint(self):
        trace = self.path("trace.txt")
        process = run("--trace", trace, "-c", "Hoops.ShowErrors(True)\nraise KeyboardInterrupt")
        self.assertEqual(process.returncode, -signal.SIGINT)
        self.assertIn("Traceback (most recent call last)", process.stderr)
        self.assertTrue(process.stderr.rstrip().endswith("KeyboardInterrupt"))
        with open(trace, encoding="utf-8") as file:  # finished before the end
            self.assertEqual(file.read(), 'HC_Define_System_Options("errors, warnings")\n')
        caught = run("-c", "try:\n    raise KeyboardInterrupt\nexcept KeyboardInterrupt:\n    pass")
        self.assertExit(caught, 0)

    def test_ctrl_c_stops_a_running_script_by_sigint(self):
        script = self.write("loop.py", "import time\nprint('ready', flush=True)\n"
                                       "while True:\n    time.sleep(0.01)\n")
        process = subprocess.Popen([BENCH, script], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=CLEAN_ENV)
        try:
            self.assertEqual(process.stdout.readline(), b"ready\n")
            process.send_signal(signal.SIGINT)
            _, errors = process.communicate(timeout=30)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(process.returncode, -signal.SIGINT)
        self.assertIn(b"KeyboardInterrupt", errors)


class ProtocolsTests(BenchTestCase):
    def test_modules_have_a_spec_and_reload(self):
        process = run_code("""
            import importlib, importlib.util, json, sys
            spec = importlib.util.find_spec("Hoops")
            del Hoops.Version
            reloaded = importlib.reload(Hoops)
            del sys.modules["Hoops"]
            import Hoops as fresh
            print(json.dumps([
                spec.name, spec.origin, reloaded is Hoops, Hoops.Version() == fresh.Version(),
                fresh is not Hoops, fresh.__spec__.name, importlib.reload(lumo) is lumo,
                importlib.util.find_spec("lumo").name, importlib.util.find_spec("lumo.hoops").name,
                importlib.util.find_spec("NoSuchModule")]))
            """)
        self.assertEqual(results_of(process),
                         ["Hoops", "plug-in", True, True, True, "Hoops", True, "lumo",
                          "lumo.hoops", None])

    def test_the_bench_imports_its_own_lumo_whatever_the_path_holds(self):
        # A folder named lumo in the current folder, the script's folder and on PYTHONPATH.
        os.mkdir(self.path("lumo"))
        self.write("lumo/__init__.py", "raise ImportError('a lumo that is not the bench's')\n")
        self.write("lumo/_core.py", "raise ImportError('a core that is not the bench's')\n")
        script = self.write("script.py", """
            import json, lumo
            print(json.dumps([lumo.__file__, lumo._core.__spec__.origin, Hoops.Version()]))
            """)
        for options in ([], ["-I"], ["-E"], ["-S"], ["-P"]):
            with self.subTest(options=options):
                process = run(*options, script, cwd=self.folder.name,
                              env={"PYTHONPATH": self.folder.name})
                package, core, version = results_of(process)
                self.assertEqual(os.path.dirname(package),
                                 os.path.join(os.path.dirname(os.path.dirname(BENCH)),
                                              "python", "lumo"))
                self.assertEqual(core, "built-in")
                self.assertIn("headless", version)

    def test_every_lumo_function_has_a_real_signature(self):
        process = run_code("""
            import inspect, json
            signatures = {}
            for module in (lumo, lumo.hoops):
                for name, function in inspect.getmembers(module, inspect.isroutine):
                    signature = inspect.signature(function)
                    assert signature.return_annotation is not inspect.Signature.empty, name
                    for parameter in signature.parameters.values():
                        assert parameter.annotation is not inspect.Parameter.empty, name
                    signatures[f"{module.__name__}.{name}"] = str(signature)
            try:
                lumo.commands()
            except TypeError as error:
                arity = str(error)
            print(json.dumps([signatures, arity]))
            """)
        signatures, arity = results_of(process)
        self.assertEqual(signatures["lumo.commands"], "(short_name: str) -> list[str]")
        self.assertEqual(signatures["lumo.load_scene"], "(path: str | bytes | os.PathLike) -> None")
        self.assertEqual(signatures["lumo.hoops.show_line_weight"], "(key: int) -> float | None")
        self.assertGreaterEqual(len(signatures), 12)
        self.assertEqual(arity, "commands() missing 1 required positional argument: 'short_name'")
        process = run_code("help(lumo)")
        self.assertIn("commands(short_name: str) -> list[str]", process.stdout)

    def test_the_error_display_goes_through_sys_stderr(self):
        process = run_code("""
            import contextlib, io, json
            captured = io.StringIO()
            with contextlib.redirect_stderr(captured):
                Hoops.SetRenderingOpts("sparkles")
            print(json.dumps(captured.getvalue()))
            Hoops.SetHeuristics("glitter")
            """)
        self.assertEqual(results_of(process), 'HOOPS error in HC_Set_Rendering_Options: unknown '
                                              'rendering option "sparkles" in "sparkles"\n')
        self.assertNotIn("sparkles", process.stderr)
        self.assertIn("glitter", process.stderr)

    def test_make_run_takes_a_script_path_with_spaces_and_quotes(self):
        script = self.write("my 'odd\" script.py", "import sys; print(sys.argv)\n")
        process = subprocess.run(
            ["make", "-s", "-C", SOURCE_DIR, "-o", "run-build", "run",
             f"BENCH={BENCH}", f"SCRIPT={script}"],
            capture_output=True, text=True, timeout=60, env=CLEAN_ENV)
        self.assertEqual((process.returncode, process.stdout), (0, f"{[script]}\n"),
                         process.stderr)


if __name__ == "__main__":
    unittest.main()
