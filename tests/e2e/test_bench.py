"""End-to-end tests of lumo-script: each test starts the built bench as a user would and checks
what it prints, the files it writes and its exit status.

Run by ctest (one test per group: `test_bench.py CommandLineTests`, ...), with LUMO_SCRIPT
naming the bench, LUMO_LIB_DIR its library folder and LUMO_SOURCE_DIR the source tree.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

BENCH = os.environ.get("LUMO_SCRIPT", "")
LIB_DIR = os.environ.get("LUMO_LIB_DIR", "")
SOURCE_DIR = os.environ.get("LUMO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
PLUGIN = os.path.join(LIB_DIR, "libLumoHoopsScriptCommands.so")
PROBE_PLUGIN = os.environ.get("LUMO_PROBE_PLUGIN", "")

# The module's commands in registration order.
COMMANDS = [
    "SaveHMF", "ShowSystemOpts", "ValidateRenderId", "Version", "setAntiAlias", "setShadow",
    "ShowErrors", "SetRenderingOpts", "ShowDriverOpts", "SetHeuristics", "SetLineWidth",
]


def run(*args, stdin=None, env=None, cwd=None, timeout=60, base_env=None):
    """Runs the bench; returns the completed process with text output. `env` adds to
    `base_env` (this process's environment unless given)."""
    full_env = dict(os.environ if base_env is None else base_env)
    full_env.update(env or {})
    return subprocess.run(
        [BENCH, *args], input=stdin, capture_output=True, env=full_env, cwd=cwd,
        timeout=timeout, encoding="utf-8", errors="replace")


def run_code(code, *options, **kwargs):
    return run(*options, "-c", textwrap.dedent(code), **kwargs)


def described(process):
    """A finished run for a failure message: the bench's command line (to run again by hand,
    with the environment `ctest -V` shows), its exit status and its output."""
    return (f"command line: {shlex.join(str(arg) for arg in process.args)}\n"
            f"exit status: {process.returncode}\n"
            f"stdout:\n{process.stdout}\nstderr:\n{process.stderr}")


def results_of(process):
    """The JSON value a script printed as its last line of output."""
    lines = process.stdout.strip().splitlines()
    if process.returncode != 0 or not lines:
        raise AssertionError(f"script failed:\n{described(process)}")
    return json.loads(lines[-1])


class BenchTerminal:
    """The bench on a pseudo-terminal, as someone at a console runs it; all it wrote so far is
    in `output`. Used as a context manager: the bench is killed if still running at the end."""

    def __init__(self, *args, env=None):
        import pty
        self.main, secondary = pty.openpty()
        try:
            self.process = subprocess.Popen([BENCH, *args], stdin=secondary, stdout=secondary,
                                            stderr=secondary, env=env)
        finally:
            os.close(secondary)
        self.output = b""
        self.seen = 0  # the end of what read_past has gone past

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.main)

    def type(self, keys):
        os.write(self.main, keys)

    def read_past(self, marker, timeout=30):
        """Reads until the marker shows after what earlier calls went past; False when it does
        not show in time or the bench closes the terminal first."""
        import select
        import time
        deadline = time.monotonic() + timeout
        while (found := self.output.find(marker, self.seen)) < 0:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.main], [], [], left)[0]:
                return False
            try:
                chunk = os.read(self.main, 4096)
            except OSError:  # the bench closed the terminal
                return False
            if not chunk:
                return False
            self.output += chunk
        self.seen = found + len(marker)
        return True

    def wait_for_line_editor(self, timeout=30):
        # The prompt is written before the line editor takes the terminal out of canonical
        # mode; keys typed earlier would reach the line discipline instead.
        import termios
        import time
        deadline = time.monotonic() + timeout
        while termios.tcgetattr(self.main)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.01)
        return True


class BenchTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="lumo-e2e-")
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as file:
            file.write(textwrap.dedent(text))
        return self.path(name)

    def assertExit(self, process, status):
        self.assertEqual(process.returncode, status, described(process))


class CommandLineTests(BenchTestCase):
    def test_help_lists_every_option(self):
        for flag in ("-h", "--help"):
            process = run(flag)
            self.assertExit(process, 0)
            for option in ("-c CODE", "-m MODULE", "--plugin PATH", "--scene FILE",
                           "--view KIND", "--trace FILE", "--list-plugins", "--version"):
                self.assertIn(option, process.stdout)
        # The README shows the help as the bench prints it, so the two cannot drift apart.
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
            text = readme.read()
        marker = "`lumo-script --help` prints:\n\n```\n"
        start = text.index(marker) + len(marker)
        self.assertEqual(text[start:text.index("```\n", start)], process.stdout)

    def test_version_names_bench_and_graphics_system(self):
        process = run("--version")
        self.assertExit(process, 0)
        self.assertRegex(process.stdout, r"^lumo-script \d+\.\d+\.\d+")
        graphics = re.search(r"^graphics system (.+)$", process.stdout, re.M)
        self.assertIsNotNone(graphics, process.stdout)
        version = run_code("print(Hoops.Version())")
        self.assertEqual(version.stdout.strip(), graphics.group(1))

    def test_usage_errors_exit_2_with_a_message(self):
        script = self.write("ok.py", "print('never')\n")
        cases = [
            (["--frobnicate"], "unknown option '--frobnicate'"),
            (["--plugin"], "--plugin needs a value"),
            (["-c"], "-c needs the code"),
            (["--view", "sideways"], "unknown kind 'sideways'"),
            (["--help=yes"], "--help takes no value"),
            ([self.path("missing.py")], "missing.py"),
            ([self.folder.name], "is a directory"),
            (["--scene", self.path("missing.hmf"), script], "missing.hmf"),
            (["--trace", os.path.join(self.path("no-such-folder"), "t.txt"), script],
             "no-such-folder"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                process = run(*args)
                self.assertExit(process, 2)
                self.assertIn(message, process.stderr)
                self.assertNotIn("never", process.stdout)

    def test_malformed_scene_names_line_and_column(self):
        process = run("--scene", os.path.join(DATA, "broken.hmf"), "-c", "print('never')")
        self.assertExit(process, 2)
        self.assertIn("broken.hmf", process.stderr)
        self.assertRegex(process.stderr, r"\b3\b.*\b\d+\b")  # line 3 and a column
        self.assertNotIn("never", process.stdout)

    def test_script_arguments_reach_sys_argv(self):
        script = self.write("args.py", "import sys, json; print(json.dumps(sys.argv))\n")
        process = run(script, "one", "--plugin", "-c", "x y")
        self.assertEqual(results_of(process), [script, "one", "--plugin", "-c", "x y"])
        process = run("-c", "import sys, json; print(json.dumps(sys.argv))", "a", "--view")
        self.assertEqual(results_of(process), ["-c", "a", "--view"])
        process = run("--", script, "--help")
        self.assertEqual(results_of(process), [script, "--help"])

    def test_sys_executable_is_the_bench(self):
        process = run_code("import sys; print(sys.executable)")
        self.assertEqual(os.path.realpath(process.stdout.strip()), os.path.realpath(BENCH))

    def test_script_folder_comes_first_on_sys_path(self):
        self.write("helper_module.py", "VALUE = 42\n")
        script = self.write("main.py", "import helper_module; print(helper_module.VALUE)\n")
        process = run(script, cwd="/")
        self.assertExit(process, 0)
        self.assertEqual(process.stdout.strip(), "42")

    def test_view_option_sets_the_active_view(self):
        for kind in ("plain", "none"):
            with self.subTest(kind=kind):
                process = run_code("Hoops.setShadow(True)", "--view", kind)
                self.assertExit(process, 1)
                self.assertIn('RuntimeError: Error: "Hoops.setShadow" - not a HOOPS view',
                              process.stderr)
        process = run_code("print(Hoops.setShadow(True))", "--view", "hoops")
        self.assertEqual(process.stdout.strip(), "True")

    def test_scene_option_loads_the_metafile(self):
        process = run_code("""
            import json
            key = lumo.picture_key()
            print(json.dumps([len(lumo.render_ids()), Hoops.setShadow(True),
                              lumo.hoops.show_rendering_options(key)]))
            """, "--scene", os.path.join(DATA, "box.hmf"))
        count, shadow, options = results_of(process)
        self.assertEqual(count, 4)  # "1", its polyline, "tip", its marker
        self.assertTrue(shadow)
        self.assertIn("2.500", options)


class PluginsTests(BenchTestCase):
    def test_list_plugins_shows_plugins_and_commands_in_order(self):
        process = run("--list-plugins")
        self.assertExit(process, 0)
        out = process.stdout
        self.assertIn("OrbScripting (built in)", out)
        self.assertIn("LumoHoopsScriptCommands (", out)
        self.assertIn("description: HOOPS scripting module", out)
        self.assertIn("requires: OrbScripting", out)
        self.assertIn(f"module Hoops_ScriptStrongCommands (Hoops), {len(COMMANDS)} commands:", out)
        listed = re.findall(r"^    (\S+)$", out, re.M)
        self.assertEqual(listed, COMMANDS)
        self.assertLess(out.index("OrbScripting (built in)"), out.index("LumoHoopsScriptCommands"))

    def test_plugins_and_commands_from_python(self):
        process = run_code("""
            import json
            print(json.dumps([lumo.plugins(), lumo.commands("Hoops"),
                              sorted(Hoops.__all__) == sorted(lumo.commands("Hoops"))]))
            """)
        plugins, commands, same = results_of(process)
        names = [plugin[0] for plugin in plugins]
        self.assertEqual(names, ["OrbScripting", "LumoHoopsScriptCommands"])
        self.assertEqual(plugins[1][1:], ["HOOPS scripting module", ["OrbScripting"]])
        self.assertEqual(commands, COMMANDS)
        self.assertTrue(same)

    def test_unknown_short_name(self):
        process = run_code("lumo.commands('Nope')")
        self.assertExit(process, 1)
        self.assertIn("KeyError", process.stderr)
        self.assertIn("Nope", process.stderr)

    def test_explicit_plugin_path(self):
        process = run_code("print(Hoops.Version())", "--plugin", PLUGIN)
        self.assertExit(process, 0)
        self.assertTrue(process.stdout.strip())

    def test_plugins_that_cannot_load_exit_3_naming_file_and_reason(self):
        not_a_library = self.write("fake.so", "this is text, not a shared library\n" * 4)
        cases = [
            (not_a_library, "invalid ELF header"),
            (self.path("absent.so"), "no such file"),
            (self.folder.name, "directory"),
            (os.path.join(LIB_DIR, "libhoops.so"), "RegisterPlugin"),
        ]
        for path, reason in cases:
            with self.subTest(path=path):
                process = run_code("print('never')", "--plugin", path)
                self.assertExit(process, 3)
                self.assertIn(f"cannot load plug-in '{path}'", process.stderr)
                self.assertIn(reason, process.stderr)
                self.assertNotIn("never", process.stdout)

    def test_same_plugin_twice_is_refused(self):
        process = run_code("print('never')", "--plugin", PLUGIN, "--plugin", PLUGIN)
        self.assertExit(process, 3)
        self.assertIn("already loaded", process.stderr)


class CommandsTests(BenchTestCase):
    """Each command from a script, with what the graphics system holds afterwards."""

    def test_each_command(self):
        saved = self.path("scene.hmf")
        process = run_code(f"""
            import json
            key = lumo.picture_key()
            show = lumo.hoops
            out = {{}}
            out["Version"] = Hoops.Version()
            out["ShowSystemOpts"] = Hoops.ShowSystemOpts()
            out["ShowDriverOpts"] = Hoops.ShowDriverOpts()
            out["SetRenderingOpts"] = [Hoops.SetRenderingOpts("no lighting interpolation"),
                                       show.show_rendering_options(key)]
            out["SetHeuristics"] = [Hoops.SetHeuristics("backplane culling"),
                                    show.show_heuristics(key)]
            out["setAntiAlias"] = [Hoops.setAntiAlias(True), show.show_rendering_options(key)]
            out["setAntiAlias off"] = [Hoops.setAntiAlias(on=False),
                                       show.show_rendering_options(key)]
            out["setShadow"] = [Hoops.setShadow(True), show.show_rendering_options(key)]
            out["setShadow off"] = [Hoops.setShadow(False), show.show_rendering_options(key)]
            out["SetLineWidth"] = [show.show_line_weight(key), Hoops.SetLineWidth(width=4),
                                   show.show_line_weight(key)]
            out["ShowErrors"] = [Hoops.ShowErrors(False), Hoops.ShowSystemOpts(),
                                 Hoops.ShowErrors(True), Hoops.ShowSystemOpts()]
            out["ValidateRenderId"] = [Hoops.ValidateRenderId(i) for i in lumo.render_ids()]
            out["SaveHMF"] = Hoops.SaveHMF({saved!r})
            out["depth"] = show.open_depth()
            print(json.dumps(out))
            """)
        out = results_of(process)
        self.assertEqual(process.stderr, "")
        self.assertTrue(out["Version"])
        self.assertIsInstance(out["ShowSystemOpts"], str)
        driver = out["ShowDriverOpts"].split("\n")
        self.assertIn("Device Info:", driver)
        self.assertTrue(driver[-1].startswith("display type = "), driver)
        self.assertEqual([line.split(" = ")[0] for line in driver[driver.index("Device Info:") + 1:]],
                         ["alive", "exists", "driver config", "driver config id",
                          "driver config version", "driver type", "driver version", "display",
                          "display type"])
        self.assertEqual(out["SetRenderingOpts"][0], True)
        self.assertIn("no lighting interpolation", out["SetRenderingOpts"][1])
        self.assertEqual(out["SetHeuristics"], [True, out["SetHeuristics"][1]])
        self.assertIn("backplane culling", out["SetHeuristics"][1])
        self.assertTrue(out["setAntiAlias"][0])
        # What the graphics system answers is its canonical form, blanks squeezed out.
        self.assertRegex(out["setAntiAlias"][1], r"anti-alias\s*=\s*\(.*lines\s*=\s*on")
        self.assertRegex(out["setAntiAlias"][1], r"anti-alias\s*=\s*\(.*text\s*=\s*on")
        self.assertRegex(out["setAntiAlias off"][1], r"lines\s*=\s*off")
        self.assertTrue(out["setShadow"][0])
        # The built-in model stands on z = 0.5.
        self.assertIn("simple shadow", out["setShadow"][1])
        self.assertRegex(out["setShadow"][1], r"plane\s*=\s*\(0\.0,\s*0\.0,\s*1\.0,\s*-0\.500\)")
        self.assertIn("no simple shadow", out["setShadow off"][1])
        self.assertEqual(out["SetLineWidth"][1:], [True, 4.0])
        self.assertNotEqual(out["ShowErrors"][1], out["ShowErrors"][3])
        self.assertEqual(out["ShowErrors"][0::2], [True, True])
        self.assertEqual(len(out["ValidateRenderId"]), 6)
        self.assertTrue(all(out["ValidateRenderId"]))
        self.assertTrue(out["SaveHMF"])
        self.assertEqual(out["depth"], 0)
        with open(saved, encoding="utf-8") as file:
            self.assertEqual(file.readline(), ";; HMF V1.0 TEXT\n")

    def test_saved_scene_loads_back_the_same(self):
        first, second = self.path("first.hmf"), self.path("second.hmf")
        process = run_code(f"""
            import json
            Hoops.SetLineWidth(2)
            Hoops.setShadow(True)
            before = lumo.render_ids()
            Hoops.SaveHMF({first!r})
            lumo.load_scene({first!r})
            Hoops.SaveHMF({second!r})
            print(json.dumps([len(before), len(lumo.render_ids()),
                              lumo.hoops.show_line_weight(lumo.picture_key())]))
            """)
        before, after, weight = results_of(process)
        self.assertEqual(before, after)
        self.assertEqual(weight, 2.0)
        with open(first, encoding="utf-8") as a, open(second, encoding="utf-8") as b:
            self.assertEqual(a.read(), b.read())

    def test_example_scenes_load(self):
        for name in ("bracket.hmf", "wire-tower.hmf"):
            with self.subTest(scene=name):
                process = run_code("""
                    import json
                    print(json.dumps([len(lumo.render_ids()), Hoops.setShadow(True),
                                      all(map(Hoops.ValidateRenderId, lumo.render_ids()))]))
                    """, "--scene", os.path.join(SOURCE_DIR, "examples", "scenes", name))
                count, shadow, valid = results_of(process)
                self.assertGreater(count, 3)
                self.assertTrue(shadow and valid)
                self.assertEqual(process.stderr, "")

    def test_views_switch_from_python(self):
        # The same command objects run in each view in turn: none may keep the view it saw.
        process = run_code("""
            import json
            out = []
            for kind in ("hoops", "plain", "none", "hoops"):
                lumo.set_view(kind)
                try:
                    out.append([kind, Hoops.SetLineWidth(2)])
                except RuntimeError as error:
                    out.append([kind, str(error)])
                out.append([kind, Hoops.Version() != "", Hoops.ShowSystemOpts() is not None])
            print(json.dumps(out))
            """)
        out = results_of(process)
        self.assertEqual(out[0], ["hoops", True])
        self.assertEqual(out[2], ["plain", 'Error: "Hoops.SetLineWidth" - not a HOOPS view'])
        self.assertEqual(out[4], ["none", 'Error: "Hoops.SetLineWidth" - not a HOOPS view'])
        self.assertEqual(out[6], ["hoops", True])
        self.assertEqual([row[1:] for row in out[1::2]], [[True, True]] * 4)

    def test_lumo_function_errors(self):
        cases = [
            ("lumo.set_view('sideways')", "ValueError: lumo.set_view: unknown view kind 'sideways'"),
            ("lumo.set_view(1)", "TypeError: lumo.set_view: kind must be a str, got int"),
            ("lumo.load_scene(3)", "TypeError: lumo.load_scene: path must be a str"),
            ("lumo.load_scene('a\\0b')", "ValueError: lumo.load_scene: path holds a NUL"),
            ("lumo.hoops.delete_by_key(True)", "TypeError: lumo.hoops.delete_by_key"),
            ("lumo.hoops.delete_by_key(2**70)", "OverflowError: lumo.hoops.delete_by_key"),
            ("lumo.hoops.delete_by_key(987654321)", "names no entity"),
            ("lumo.hoops.delete_by_key(lumo.picture_key())", "picture segment"),
            ("lumo.hoops.show_heuristics('x')", "TypeError: lumo.hoops.show_heuristics"),
            ("lumo.hoops.show_line_weight(987654321)", "ValueError: lumo.hoops.show_line_weight: "),
            ("lumo.hoops.show_driver_options(lumo.render_ids()[1][-1])",
             "ValueError: lumo.hoops.show_driver_options: "),
        ]
        for code, message in cases:
            with self.subTest(code=code):
                process = run_code(code)
                self.assertExit(process, 1)
                self.assertIn(message, process.stderr)

    def test_load_scene_refuses_a_malformed_file_and_keeps_the_scene(self):
        broken = os.path.join(DATA, "broken.hmf")
        process = run_code(f"""
            import json
            before = lumo.render_ids()
            try:
                lumo.load_scene({broken!r})
                error = None
            except RuntimeError as caught:
                error = str(caught)
            print(json.dumps([error, before == lumo.render_ids(), Hoops.setShadow(True)]))
            """)
        error, unchanged, works = results_of(process)
        self.assertIn("broken.hmf", error)
        self.assertTrue(unchanged)
        self.assertTrue(works)


class CallErrorsTests(BenchTestCase):
    """Wrong calls raise the documented exception naming command and argument; afterwards the
    session goes on: the next command works and no segment is left open."""

    CASES = [
        # code, exception, text in the message
        ("Hoops.SetLineWidth()", "TypeError", 'Hoops.SetLineWidth: missing required argument "width"'),
        ("Hoops.SetLineWidth(1, 2)", "TypeError", "Hoops.SetLineWidth: takes 1 argument, 2 given"),
        ("Hoops.SetLineWidth(wdth=1)", "TypeError", 'Hoops.SetLineWidth: unknown argument "wdth"'),
        ("Hoops.SetLineWidth(1, width=2)", "TypeError", '"width" given twice'),
        ("Hoops.SetLineWidth(True)", "TypeError", 'argument "width" expects int, got bool'),
        ("Hoops.SetLineWidth('3')", "TypeError", 'argument "width" expects int, got str'),
        ("Hoops.SetLineWidth(2.5)", "TypeError", 'argument "width" expects int, got float'),
        ("Hoops.SetLineWidth(None)", "TypeError", 'argument "width" expects int, got NoneType'),
        ("Hoops.SetLineWidth(2**31)", "OverflowError", 'argument "width" expects int, 2147483648 is out of range'),
        ("Hoops.SetLineWidth(-2**31 - 1)", "OverflowError", "-2147483649 is out of range"),
        ("Hoops.SetLineWidth(2**64)", "OverflowError", "18446744073709551616 is out of range"),
        ("Hoops.setShadow(1)", "TypeError", 'Hoops.setShadow: argument "on" expects bool, got int'),
        ("Hoops.setShadow('yes')", "TypeError", 'argument "on" expects bool, got str'),
        ("Hoops.SetHeuristics(7)", "TypeError", 'Hoops.SetHeuristics: argument "options" expects str, got int'),
        ("Hoops.SetHeuristics(['a'])", "TypeError", 'argument "options" expects str, got list'),
        ("Hoops.SaveHMF(b'x.hmf')", "TypeError", 'Hoops.SaveHMF: argument "filename" expects str, got bytes'),
        ("Hoops.ValidateRenderId('1')", "TypeError", 'argument "renderid" expects list of ids, got str'),
        ("Hoops.ValidateRenderId([1, 'a'])", "TypeError", "expects list of ids, got str at position 1"),
        ("Hoops.ValidateRenderId([True])", "TypeError", "expects list of ids, got bool at position 0"),
        ("Hoops.ValidateRenderId([-1])", "OverflowError", "-1 at position 0 is out of range"),
        ("Hoops.ValidateRenderId((0, 2**64))", "OverflowError", "18446744073709551616 at position 1 is out of range"),
        ("Hoops.Version(1)", "TypeError", "Hoops.Version: takes 0 arguments, 1 given"),
        ("Hoops.Version(x=1)", "TypeError", 'Hoops.Version: unknown argument "x"'),
        # Failed runs: the command's own exception and message.
        ("Hoops.SaveHMF('scene.hm')", "RuntimeError", 'Error: "Hoops.saveHMF" - not a valid ".hmf" file name'),
        ("Hoops.ValidateRenderId([])", "RuntimeError", "RenderId does not represent a scene node"),
        ("Hoops.ValidateRenderId([123456789])", "RuntimeError", "RenderId does not represent a scene node"),
        ("Hoops.SetRenderingOpts('\\ud800')", "ValueError",
         'Hoops.SetRenderingOpts: argument "options": position 0 of the text holds the surrogate value U+D800'),
        ("Hoops.SetHeuristics('a\\0b')", "ValueError",
         'Hoops.SetHeuristics: argument "options": position 1 of the text holds a NUL character'),
        ("lumo.set_view('none'); Hoops.SaveHMF('x.hmf')", "RuntimeError", 'Error: "Hoops.saveHMF" - not a HOOPS view'),
        ("lumo.set_view('plain'); Hoops.ShowDriverOpts()", "RuntimeError", 'Error: "Hoops.ShowDriverOpts" - not a HOOPS view'),
        ("lumo.set_view('none'); Hoops.ShowErrors(True)", "RuntimeError", 'Error: "Hoops.ShowErrors" - not a HOOPS view'),
    ]

    def test_each_wrong_call(self):
        # All cases in one bench run: each failure must leave the session usable for the next.
        code = textwrap.dedent("""
            import json
            cases = json.loads(CASES)
            out = []
            for source, _, _ in cases:
                lumo.set_view("hoops")
                try:
                    exec(source)
                    caught = ["no exception", ""]
                except Exception as error:
                    caught = [type(error).__name__, str(error)]
                lumo.set_view("hoops")
                out.append(caught + [lumo.hoops.open_depth(), Hoops.SetLineWidth(1),
                                     lumo.hoops.open_depth()])
            print(json.dumps(out))
            """).replace("CASES", repr(json.dumps(self.CASES)))
        process = run("-c", code, cwd=self.folder.name)
        out = results_of(process)
        for (source, kind, message), (caught_kind, caught_message, depth, works, depth_after) in \
                zip(self.CASES, out):
            with self.subTest(code=source):
                self.assertEqual(caught_kind, kind, caught_message)
                self.assertIn(message, caught_message)
                self.assertEqual([depth, works, depth_after], [0, True, 0])

    def test_message_is_exactly_the_commands(self):
        process = run_code("""
            import json
            try:
                Hoops.SaveHMF(filename="scene.txt")
            except RuntimeError as error:
                print(json.dumps(str(error)))
            """)
        self.assertEqual(results_of(process),
                         'Error: "Hoops.saveHMF" - not a valid ".hmf" file name\n')

    def test_stale_render_id(self):
        process = run_code("""
            import json
            render_id = lumo.render_ids()[-1]
            lumo.hoops.delete_by_key(render_id[-1])
            try:
                Hoops.ValidateRenderId(render_id)
                error = None
            except RuntimeError as caught:
                error = str(caught)
            print(json.dumps([error, lumo.hoops.open_depth(),
                              Hoops.ValidateRenderId(lumo.render_ids()[0])]))
            """)
        self.assertEqual(results_of(process), ["invalid renderid (last element)", 0, True])


class FailuresTests(BenchTestCase):
    """A second plug-in, Probe, whose commands throw each kind of exception: each reaches the
    script as the Python exception of its kind, with its message, and the session goes on."""

    CASES = [
        ("RaiseRuntimeError", "RuntimeError", "probe: a runtime error"),
        ("RaiseInvalidArgument", "ValueError", "probe: an invalid argument"),
        ("RaiseOutOfRange", "IndexError", "probe: out of range"),
        ("RaiseBadAlloc", "MemoryError", "std::bad_alloc"),
        ("RaiseLogicError", "RuntimeError", "probe: a logic error"),
        ("RaiseNonStandard", "RuntimeError", "unknown exception"),
        ("OpenAndFail", "RuntimeError", "Probe.OpenAndFail: failed with two segments open"),
    ]

    def test_each_exception_kind(self):
        code = textwrap.dedent("""
            import json
            out = []
            for name in json.loads(NAMES):
                try:
                    getattr(Probe, name)()
                    caught = ["no exception", ""]
                except Exception as error:
                    caught = [type(error).__name__, str(error)]
                out.append(caught + [lumo.hoops.open_depth(), Hoops.setAntiAlias(True)])
            print(json.dumps(out))
            """).replace("NAMES", repr(json.dumps([case[0] for case in self.CASES])))
        process = run("--plugin", PLUGIN, "--plugin", PROBE_PLUGIN, "-c", code)
        out = results_of(process)
        for (name, kind, message), (caught_kind, caught_message, depth, works) in \
                zip(self.CASES, out):
            with self.subTest(command=name):
                self.assertEqual(caught_kind, kind, caught_message)
                self.assertIn(message, caught_message)
                self.assertEqual([depth, works], [0, True])

    def test_segments_left_open_by_a_failed_run_are_closed_in_the_trace(self):
        trace = self.path("trace.txt")
        process = run("--plugin", PLUGIN, "--plugin", PROBE_PLUGIN, "--trace", trace, "-c",
                      "print(lumo.picture_key())\n"
                      "try:\n    Probe.OpenAndFail()\nexcept RuntimeError:\n    pass\n")
        self.assertExit(process, 0)
        with open(trace, encoding="utf-8") as file:
            lines = file.read().splitlines()
        self.assertEqual(len(lines), 4, lines)
        self.assertEqual(lines[0], f"HC_Open_Segment_By_Key({process.stdout.strip()})")
        self.assertRegex(lines[1], r'^HC_Open_Segment\("1"\)( -> \d+)?$')
        self.assertEqual(lines[2:], ["HC_Close_Segment()", "HC_Close_Segment()"])

    def test_two_plugins_are_listed_with_their_modules(self):
        process = run("--plugin", PLUGIN, "--plugin", PROBE_PLUGIN, "--list-plugins")
        self.assertExit(process, 0)
        self.assertIn("LumoScriptProbe (", process.stdout)
        self.assertIn("module Probe_Commands (Probe), 7 commands:", process.stdout)
        self.assertLess(process.stdout.index("Hoops_ScriptStrongCommands"),
                        process.stdout.index("Probe_Commands"))
        process = run("--plugin", PROBE_PLUGIN, "-c", "print('Hoops' in globals())")
        self.assertEqual(process.stdout.strip(), "False")


class HelpTests(BenchTestCase):
    def help_of(self, command):
        process = run_code(f"import pydoc; print(pydoc.render_doc(Hoops.{command}, renderer=pydoc.plaintext))")
        self.assertExit(process, 0)
        return process.stdout

    def test_help_shows_the_declaration(self):
        text = self.help_of("SetLineWidth")
        self.assertIn("SetLineWidth(width: int) -> bool", text)
        self.assertIn("Sets the displayed width of edges and wire bodies.", text)
        self.assertIn("width (int): Line width.", text)
        self.assertIn("Default value is 1.", text)
        self.assertIn("bool: success or failure.", text)

    def test_help_of_each_command_has_its_description(self):
        descriptions = {
            "SaveHMF": ("SaveHMF(filename: str) -> bool",
                        "Saves the current document scene graph as HMF file.",
                        "filename (str): The name of the file that will be saved (with .HMF extension)."),
            "ValidateRenderId": ("ValidateRenderId(renderid: list[int]) -> bool",
                                 "Validates the input RenderId as a valid scene graph element.",
                                 'renderid (list of ids): The "renderid" to validate.'),
            "SetRenderingOpts": ("SetRenderingOpts(options: str) -> bool",
                                 "Sets Rendering Options at picture segment.",
                                 "In this case use 'no lighting interpolation'."),
            "Version": ("Version() -> str", "Gets the current HOOPS version.", "str: Version."),
            "ShowDriverOpts": ("ShowDriverOpts() -> str",
                               "Gets the Driver and Device Information of the picture segment.",
                               "Takes no arguments."),
        }
        for command, expected in descriptions.items():
            with self.subTest(command=command):
                text = self.help_of(command)
                for piece in expected:
                    self.assertIn(piece, text)

    def test_help_through_builtin_help(self):
        process = run_code("help(Hoops.setShadow)", env={"PAGER": "cat", "TERM": "dumb"})
        self.assertExit(process, 0)
        self.assertIn("Sets simple shadow on/off.", process.stdout)
        self.assertIn("on (bool): Turn on or off simple shadow.", process.stdout)


class ScriptsTests(BenchTestCase):
    def test_script_that_raises_exits_1_with_traceback(self):
        script = self.write("fails.py", """\
            print("before")
            def inner():
                raise LookupError("the thing is not there")
            inner()
            print("after")
            """)
        process = run(script)
        self.assertExit(process, 1)
        self.assertEqual(process.stdout, "before\n")
        self.assertIn("Traceback (most recent call last):", process.stderr)
        self.assertIn(f'File "{script}", line 4', process.stderr)
        self.assertIn("LookupError: the thing is not there", process.stderr)

    def test_failed_command_traceback_names_the_script_line(self):
        script = self.write("command.py", "lumo.set_view('plain')\nHoops.setAntiAlias(True)\n")
        process = run(script)
        self.assertExit(process, 1)
        self.assertIn(f'File "{script}", line 2', process.stderr)
        self.assertIn('RuntimeError: Error: "Hoops.setAntiAlias" - not a HOOPS view',
                      process.stderr)

    def test_sys_exit_gives_the_status(self):
        cases = [("import sys; sys.exit()", 0, ""), ("import sys; sys.exit(0)", 0, ""),
                 ("import sys; sys.exit(5)", 5, ""), ("raise SystemExit('bye')", 1, "bye")]
        for code, status, message in cases:
            with self.subTest(code=code):
                process = run("-c", code)
                self.assertExit(process, status)
                self.assertEqual(process.stderr.strip(), message)

    def test_syntax_error_exits_1(self):
        script = self.write("bad.py", "def broken(:\n    pass\n")
        process = run(script)
        self.assertExit(process, 1)
        self.assertIn("SyntaxError", process.stderr)

    def test_globals_and_imports(self):
        process = run_code("""
            import json, Hoops as imported, lumo.hoops
            from lumo.hoops import open_depth
            print(json.dumps([imported is Hoops, open_depth(), type(lumo.picture_key()).__name__,
                              repr(Hoops.SaveHMF), Hoops.SetLineWidth.__name__]))
            """)
        self.assertEqual(results_of(process),
                         [True, 0, "int", "<command Hoops.SaveHMF(filename)>", "SetLineWidth"])

    def test_render_ids_of_builtin_scene(self):
        process = run_code("""
            import json
            print(json.dumps(lumo.render_ids()))
            """)
        ids = results_of(process)
        self.assertEqual(len(ids), 6)
        self.assertEqual([len(i) for i in ids], [1, 2, 2, 2, 2, 3])
        self.assertTrue(all(i[0] == ids[0][0] for i in ids))


class ConsoleTests(BenchTestCase):
    def test_console_runs_statements_from_stdin(self):
        stdin = textwrap.dedent("""\
            version = Hoops.Version()
            print("version:", version)
            Hoops.SetLineWidth(5)
            1 / 0
            print("still here", lumo.hoops.open_depth())
            for name in lumo.commands("Hoops")[:2]:
                print("command", name)

            lumo.set_view("none")
            Hoops.setShadow(True)
            lumo.set_view("hoops")
            lumo.hoops.show_line_weight(lumo.picture_key())
            """)
        process = run(stdin=stdin)
        self.assertExit(process, 1)  # statements raised; the console went on to the end
        version = run_code("print(Hoops.Version())").stdout.strip()
        self.assertEqual(process.stdout.splitlines(), [
            f"version: {version}",
            "True",  # the value of an expression statement, as at Python's prompt
            "still here 0",
            "command SaveHMF",
            "command ShowSystemOpts",
            "5.0",
        ])
        self.assertIn("ZeroDivisionError", process.stderr)
        self.assertIn('RuntimeError: Error: "Hoops.setShadow" - not a HOOPS view', process.stderr)
        self.assertNotIn(">>>", process.stdout + process.stderr)

    def test_console_on_a_terminal_has_banner_prompts_and_line_editing(self):
        with BenchTerminal() as terminal:
            self.assertTrue(terminal.read_past(b">>> "), terminal.output)
            self.assertTrue(terminal.wait_for_line_editor(), terminal.output)
            # Typed with a mistake, mended with the line editor: Ctrl-A goes to the start of
            # the line, Ctrl-K kills the rest of it.
            terminal.type(b"print('wrong')\x01\x0bprint(6 * 7)\n")
            self.assertTrue(terminal.read_past(b"42\r\n>>> "), terminal.output)
            self.assertTrue(terminal.wait_for_line_editor(), terminal.output)
            terminal.type(b"\x04")
            self.assertEqual(terminal.process.wait(timeout=30), 0, terminal.output)
        text = terminal.output.decode("utf-8", "replace")
        self.assertIn("lumo-script", text.splitlines()[0])
        self.assertNotIn("wrong\r\n", text)

    def test_console_exit_status(self):
        process = run(stdin="import sys\nsys.exit(4)\nprint('never')\n")
        self.assertExit(process, 4)
        self.assertNotIn("never", process.stdout)
        process = run(stdin="")
        self.assertExit(process, 0)
        self.assertEqual(process.stdout, "")


class TraceTests(BenchTestCase):
    def trace_of(self, code, *options, target=None):
        target = target or self.path("trace.txt")
        process = run_code(code, "--trace", target, *options)
        self.assertExit(process, 0)
        with open(target, encoding="utf-8") as file:
            return process, file.read().splitlines()

    def test_trace_of_a_short_script(self):
        process, lines = self.trace_of("""
            print(lumo.picture_key())
            Hoops.setAntiAlias(True)
            Hoops.setShadow(True)
            Hoops.SetHeuristics('quick moves = "xor\\\\"')
            Hoops.ShowErrors(False)
            Hoops.ShowErrors(True)
            """, "--scene", os.path.join(DATA, "box.hmf"))
        key = process.stdout.strip()
        self.assertEqual(lines, [
            f"HC_Open_Segment_By_Key({key})",
            'HC_Set_Rendering_Options("anti-alias = (lines = on)")',
            'HC_Set_Rendering_Options("anti-alias = (text = on)")',
            "HC_Close_Segment()",
            f"HC_Open_Segment_By_Key({key})",
            'HC_Compute_Circumcuboid("1") -> (0, 0, -2.5), (1, 1, 4)',
            'HC_Set_Rendering_Options("simple shadow = (on  , plane = (0.0, 0.0, 1.0, 2.500), '
            'blurring = 30, light= (0,0,1), color = gray)")',
            "HC_Close_Segment()",
            f"HC_Open_Segment_By_Key({key})",
            'HC_Set_Heuristics("quick moves = \\"xor\\\\\\"")',
            "HC_Close_Segment()",
            'HC_Define_System_Options("fatal errors = off, errors = off, warnings = off")',
            'HC_Define_System_Options("errors, warnings")',
        ])

    def test_trace_leaves_out_start_up_and_marks_outputs(self):
        process, lines = self.trace_of("pass")
        self.assertEqual(lines, [])
        process, lines = self.trace_of("Hoops.ShowDriverOpts()")
        self.assertRegex(lines[0], r"^HC_Open_Segment_By_Key\(\d+\)$")
        self.assertRegex(lines[1], r'^HC_Show_Driver_Options\(\) -> ".*"$')
        self.assertEqual(lines[2], 'HC_Show_Device_Info(".", "alive") -> "yes"')
        self.assertEqual(len(lines), 12)
        self.assertEqual(lines[-1], "HC_Close_Segment()")

    def test_trace_text_escapes_non_ascii_bytes(self):
        process, lines = self.trace_of("Hoops.SetRenderingOpts('é')")
        self.assertIn('HC_Set_Rendering_Options("\\xc3\\xa9")', lines)

    def test_trace_to_stderr(self):
        process = run_code("Hoops.setAntiAlias(False)", "--trace", "-")
        self.assertExit(process, 0)
        self.assertIn('HC_Set_Rendering_Options("anti-alias = (text = off)")', process.stderr)

    def test_trace_of_the_console(self):
        target = self.path("console.txt")
        process = run("--trace", target, stdin="Hoops.ShowErrors(True)\n")
        self.assertExit(process, 0)
        with open(target, encoding="utf-8") as file:
            self.assertEqual(file.read(), 'HC_Define_System_Options("errors, warnings")\n')


    def test_trace_file_is_made_only_after_every_check_and_never_over_an_input(self):
        script = self.write("t.py", "print('script')\n")
        scene = self.path("s.hmf")
        shutil.copy(os.path.join(DATA, "box.hmf"), scene)
        plugin = self.path("plugin.so")
        shutil.copy(PLUGIN, plugin)
        module = self.write("tracked.py", "print('module')\n")
        keep = self.write("keep.txt", "keep\n")
        os.symlink(script, self.path("link.py"))
        os.link(scene, self.path("hard.hmf"))
        new = self.path("new.txt")
        cases = [
            # arguments, exit status, what the message says
            (["--trace", keep, "--scene", self.path("missing.hmf"), "-c", "1"], 2, "missing.hmf"),
            (["--trace", script], 2, "holds no trace"),  # the script's name was left out
            (["--trace", scene, "--scene", scene, "-c", "1"], 2, "is the scene"),
            (["--trace", self.path("link.py"), script], 2, "is the script"),
            (["--trace", self.path("hard.hmf"), "--scene", scene, "-c", "1"], 2, "is the scene"),
            (["--trace", plugin, "--plugin", plugin, "-c", "1"], 2, "is the plug-in"),
            (["--trace", "tracked.py", "-m", "tracked"], 2, "is the module"),
            (["--trace", new, "--plugin", self.path("missing.so"), "-c", "1"], 3, "missing.so"),
            (["--trace", new, self.path("missing.py")], 2, "missing.py"),
            (["--trace", new, "--list-plugins"], 0, ""),
        ]
        files = [script, scene, plugin, module, keep]
        before = {path: open(path, "rb").read() for path in files}
        for args, status, message in cases:
            with self.subTest(args=args):
                process = run(*args, stdin="", cwd=self.folder.name)
                self.assertExit(process, status)
                self.assertIn(message, process.stderr)
                self.assertEqual({path: open(path, "rb").read() for path in files}, before)
                self.assertFalse(os.path.exists(new))

    def test_an_earlier_trace_is_replaced(self):
        target = self.path("again.txt")
        self.trace_of("Hoops.ShowErrors(False)", target=target)
        _, lines = self.trace_of("Hoops.ShowErrors(True)", target=target)
        self.assertEqual(lines, ['HC_Define_System_Options("errors, warnings")'])


class TextTests(BenchTestCase):
    C_LOCALE = {"LC_ALL": "C", "LANG": "C", "PYTHONIOENCODING": ""}

    def test_non_ascii_prints_under_the_c_locale(self):
        process = run_code("print('Grüße, ☃'); import sys; print(sys.flags.utf8_mode)",
                           env=self.C_LOCALE)
        self.assertExit(process, 0)
        self.assertEqual(process.stdout, "Grüße, ☃\n1\n")

    def test_save_with_a_latin1_name(self):
        name = "scène.hmf"
        process = run_code(f"print(Hoops.SaveHMF({name!r}))", cwd=self.folder.name,
                           env=self.C_LOCALE)
        self.assertExit(process, 0)
        self.assertEqual(process.stdout.strip(), "True")
        self.assertTrue(os.path.exists(self.path(name)), os.listdir(self.folder.name))

    def test_non_ascii_script_path_and_arguments(self):
        script = self.write("données.py", "import sys; print(sys.argv[1]); print(__file__)\n")
        process = run(script, "ünïcode", env=self.C_LOCALE)
        self.assertExit(process, 0)
        self.assertEqual(process.stdout, f"ünïcode\n{script}\n")


class ExamplesTests(BenchTestCase):
    def test_tour_runs_every_command(self):
        process = run(os.path.join(SOURCE_DIR, "examples", "tour.py"), self.folder.name)
        self.assertExit(process, 0)
        for command in COMMANDS:
            self.assertIn(f"Hoops.{command}(", process.stdout)
        self.assertIn("invalid renderid (last element)", process.stdout)
        self.assertIn("every render id of the loaded scene validates: True", process.stdout)
        self.assertIn("open segments at the end: 0", process.stdout)
        # The one error is the option the tour has refused while errors are shown; refused
        # again with errors hidden, it shows nothing.
        self.assertEqual(process.stderr, 'HOOPS error in HC_Set_Rendering_Options: unknown '
                                         'rendering option "such option" in "no such option"\n')
        self.assertEqual(process.stdout.count("but the graphics system refused the option: its "
                                              "options are unchanged"), 2)
        self.assertIn("deleted the entity of render id", process.stdout)
        pictures = sorted(name for name in os.listdir(self.folder.name) if name.endswith(".png"))
        self.assertEqual(pictures, ["1-before-antialias.png", "2-after-antialias.png",
                                    "3-after-shadow.png", "4-after-line-width.png"])
        # The metafile stays beside the pictures for the user to open.
        for name in pictures + ["tour.hmf"]:
            self.assertIn(os.path.join(self.folder.name, name), process.stdout)
        with open(os.path.join(self.folder.name, "tour.hmf"), encoding="utf-8") as saved:
            self.assertEqual(saved.readline(), ";; HMF V1.0 TEXT\n")


if __name__ == "__main__":
    if not BENCH or not os.access(BENCH, os.X_OK):
        sys.exit(f"test_bench.py: LUMO_SCRIPT must name the built lumo-script (got {BENCH!r})")
    unittest.main()
