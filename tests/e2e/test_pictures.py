"""End-to-end tests of the bench's pictures: lumo.snapshot, lumo.camera, lumo.set_camera and the
--snapshot, --size and --png-compression options, with their errors.

Run by ctest like test_bench.py, with Mesa's shader cache off and few rasteriser threads.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import (  # noqa: E402
    BENCH, PLUGIN, SOURCE_DIR, BenchTestCase, results_of, run, run_code)
from test_models import png_pixels  # noqa: E402

BRACKET = os.path.join(SOURCE_DIR, "examples", "scenes", "bracket.hmf")
# With no EGL vendor to load, no graphics device can be used.
NO_DEVICE = {"__EGL_VENDOR_LIBRARY_FILENAMES": "/nonexistent/egl-vendor.json"}


def png_size(path):
    """The width and height a PNG file's header gives."""
    with open(path, "rb") as file:
        head = file.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return list(struct.unpack(">II", head[16:24]))


# For the fork and thread routes: a small snapshot, True when written, else the error's text.
SHOT = """def shot(name):
                try:
                    return lumo.snapshot(name, 48, 36).stat().st_size > 0
                except Exception as error:
                    return f"{type(error).__name__}: {error}"
"""


class PicturesTests(BenchTestCase):
    def test_snapshot_writes_a_png_of_the_asked_size_and_returns_its_path(self):
        target = self.path("view.png")
        process = run_code(f"""
            import json, pathlib
            default = lumo.snapshot({target!r})
            class Side:  # stands for an int, as commands take them
                def __init__(self, n):
                    self.n = n
                def __index__(self):
                    return self.n
            small = lumo.snapshot(pathlib.Path({target!r}), width=Side(64), height=48)
            print(json.dumps([type(default).__name__, str(default), str(small)]))
            """)
        kind, default, small = results_of(process)
        self.assertEqual(kind, pathlib_type_name())
        self.assertEqual(default, target)
        self.assertEqual(small, target)
        self.assertEqual(png_size(target), [64, 48])
        self.assertEqual(os.listdir(self.folder.name), ["view.png"], "no temporary file is left")

    def test_bad_sizes_and_paths_are_refused_and_the_old_file_is_kept(self):
        target = self.path("kept.png")
        folder = self.path("a-folder")
        os.mkdir(folder)
        process = run_code(f"""
            import json
            lumo.snapshot({target!r}, 40, 30)
            out = []
            for width, height in ((0, 10), (10, -1), (16385, 10), (True, 10), (2.5, 10)):
                try:
                    lumo.snapshot({target!r}, width, height)
                except (ValueError, TypeError) as error:
                    out.append([type(error).__name__, str(error)])
            for path in ({folder!r}, {self.path("missing/x.png")!r}):
                try:
                    lumo.snapshot(path)
                except OSError as error:
                    out.append([type(error).__name__, str(error)])
            out.append(str(lumo.snapshot({self.path("after.png")!r}, 8, 8)))
            print(json.dumps(out))
            """)
        out = results_of(process)
        self.assertEqual([kind for kind, *_ in out[:5]],
                         ["ValueError", "ValueError", "ValueError", "TypeError", "TypeError"])
        self.assertIn("width must be from 1 to 16384, not 0", out[0][1])
        self.assertIn("height must be from 1 to 16384, not -1", out[1][1])
        self.assertEqual(out[5][0], "OSError")
        self.assertIn(f'cannot write the picture "{folder}": ', out[5][1])
        self.assertEqual(out[6][0], "OSError")
        self.assertIn(f'cannot write the picture "{self.path("missing/x.png")}": ', out[6][1])
        self.assertEqual(out[7], self.path("after.png"))
        self.assertEqual(png_size(target), [40, 30], "a refused snapshot leaves the old file")
        self.assertTrue(os.path.isdir(folder))
        self.assertEqual(sorted(os.listdir(self.folder.name)),
                         ["a-folder", "after.png", "kept.png"])

    def test_snapshot_compression_trades_time_for_size_and_bad_levels_are_refused(self):
        process = run_code(f"""
            import json, os
            sizes, out = [], []
            for level in (0, 1, 9):
                path = lumo.snapshot({self.path("level.png")!r}, 200, 150, compression=level)
                sizes.append(os.path.getsize(path))
            for level in (-1, 10, 2**70, True, 1.0, "9"):
                try:
                    lumo.snapshot({self.path("bad.png")!r}, 20, 20, compression=level)
                except (ValueError, TypeError) as error:
                    out.append([type(error).__name__, str(error)])
            print(json.dumps([sizes, out]))
            """)
        (stored, default, smallest), errors = results_of(process)
        self.assertGreater(stored, default)
        self.assertGreater(default, smallest)
        self.assertEqual([kind for kind, _ in errors],
                         ["ValueError", "ValueError", "ValueError", "TypeError", "TypeError",
                          "TypeError"])
        self.assertEqual(errors[0][1], "lumo.snapshot: compression must be from 0 (quickest) "
                                       "to 9 (smallest file), not -1")
        self.assertIn("not 1180591620717411303424", errors[2][1])
        self.assertEqual(errors[3][1], "lumo.snapshot: compression must be an int, got bool")
        self.assertFalse(os.path.exists(self.path("bad.png")))

    def test_png_compression_option_sets_the_snapshot_level(self):
        sizes = []
        for level in ("0", "9"):
            target = self.path(f"option-{level}.png")
            process = run("--snapshot", target, "--size", "200x150", "--png-compression", level,
                          "-c", "pass")
            self.assertExit(process, 0)
            self.assertEqual(png_size(target), [200, 150])
            sizes.append(os.path.getsize(target))
        self.assertGreater(sizes[0], sizes[1])
        for value in ("10", "-1", "x", "", "1.5"):
            with self.subTest(value=value):
                process = run("--png-compression", value, "-c", "pass")
                self.assertExit(process, 2)
                self.assertIn("--png-compression: expected a level from 0 (quickest) to 9 "
                              f"(smallest file), got '{value}'", process.stderr)

    def test_snapshot_option_writes_when_the_code_ends_also_after_it_raised(self):
        for code, status in (("Hoops.setShadow(True)", 0), ("raise KeyError('late')", 1)):
            with self.subTest(code=code):
                target = self.path(f"end-{status}.png")
                process = run("--scene", BRACKET, "--snapshot", target, "--size", "120x90",
                              "-c", code)
                self.assertExit(process, status)
                self.assertEqual(png_size(target), [120, 90])

    def test_snapshot_option_writes_after_console_input(self):
        target = self.path("console.png")
        process = run("--snapshot", target, "--size=30x20", stdin="Hoops.SetLineWidth(3)\n")
        self.assertExit(process, 0)
        self.assertEqual(png_size(target), [30, 20])

    def test_a_relative_snapshot_option_is_the_folder_the_bench_started_in(self):
        os.mkdir(self.path("elsewhere"))
        process = run("--snapshot", "here.png", "--size", "8x8", "-c",
                      "import os; os.chdir('elsewhere')", cwd=self.folder.name)
        self.assertExit(process, 0)
        self.assertEqual(png_size(self.path("here.png")), [8, 8])
        self.assertEqual(os.listdir(self.path("elsewhere")), [])

    def test_snapshot_option_never_replaces_an_input_or_the_trace(self):
        script = self.write("t.py", "print('script')\n")
        scene = self.path("s.hmf")
        shutil.copy(BRACKET, scene)
        plugin = self.path("plug.so")
        shutil.copy(PLUGIN, plugin)
        trace = self.write("x.trace", "HC_Close_Segment()\n")
        os.symlink(script, self.path("link.py"))
        cases = [
            # arguments (the snapshot first), what the message says
            (["--snapshot", script], "exists and holds no picture"),  # its name left out
            (["--snapshot", "t.py", "t.py"], "is the script"),
            (["--snapshot", self.path("link.py"), script], "is the script"),
            (["--snapshot", scene, "--scene", scene, "-c", "1"], "is the scene"),
            (["--snapshot", "plug.so", "--plugin", "./plug.so", "-c", "1"], "is the plug-in"),
            (["--snapshot", trace, "--trace", trace, "-c", "1"], "is the trace"),
            (["--snapshot", "new", "--trace", "new", "-c", "1"], "is the trace"),
        ]
        files = [script, scene, plugin, trace]
        before = {path: open(path, "rb").read() for path in files}
        for args, message in cases:
            with self.subTest(args=args):
                process = run(*args, stdin="", cwd=self.folder.name)
                self.assertExit(process, 2)
                self.assertIn(f"--snapshot '{args[1]}' {message}", process.stderr)
                self.assertEqual({path: open(path, "rb").read() for path in files}, before)
                self.assertFalse(os.path.exists(self.path("new")))

    def test_bad_size_options_are_usage_errors(self):
        for size in ("0x10", "10x0", "-5x10", "16385x10", "10", "axb", "10x10x10", ""):
            with self.subTest(size=size):
                process = run("--size", size, "-c", "pass")
                self.assertExit(process, 2)
                self.assertIn("--size", process.stderr)
        for size, side in (("99999999999x1", "width"), ("1x-99999999999999999999", "height")):
            with self.subTest(size=size):
                process = run("--size", size, "-c", "pass")
                self.assertExit(process, 2)
                number = size.split("x")[0 if side == "width" else 1]
                self.assertIn(f"--size '{size}': the picture's {side} must be from 1 to 16384, "
                              f"not {number}", process.stderr)

    def test_an_unwritable_snapshot_option_fails_the_run_with_the_path(self):
        target = self.path("no/such/folder.png")
        process = run("--snapshot", target, "-c", "print('ran')")
        self.assertExit(process, 1)
        self.assertEqual(process.stdout, "ran\n")
        self.assertIn(target, process.stderr)

    def test_without_a_graphics_device_snapshot_raises_and_the_session_goes_on(self):
        # With the warm-up thread (which meets the failure first) and without it: the same.
        messages = {}
        for warm_up in ("on", "off"):
            with self.subTest(warm_up=warm_up):
                process = run_code(f"""
                    import json
                    out = []
                    for attempt in range(2):
                        try:
                            lumo.snapshot({self.path("x.png")!r})
                        except RuntimeError as error:
                            out.append(str(error))
                    out.append(Hoops.SetLineWidth(2))
                    out.append(lumo.hoops.show_line_weight(lumo.picture_key()))
                    print(json.dumps(out))
                    """, env=dict(NO_DEVICE, LUMO_RENDER_WARM_UP=warm_up))
                first, second, ran, weight = results_of(process)
                self.assertTrue(first.startswith("cannot render: "), first)
                self.assertGreater(len(first), len("cannot render: "))
                self.assertEqual(second, first)
                self.assertEqual([ran, weight], [True, 2.0])
                self.assertEqual(process.stderr, "")
                self.assertFalse(os.path.exists(self.path("x.png")))
                messages[warm_up] = first
        self.assertEqual(messages["on"], messages["off"])

    def test_the_warm_up_runs_by_default_unless_turned_off(self):
        # lumo-script takes the environment's reads and writes under its own lock, so its
        # thread may start the driver beside a script that changes os.environ (python3
        # importing lumo cannot: there it is asked for only, see test_module.py).
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("the warm-up never runs on one CPU")
        code = "import os; print(len(os.listdir('/proc/self/task')))\n"
        environment = {k: v for k, v in os.environ.items() if k != "LUMO_RENDER_WARM_UP"}
        for warm_up, runs in ((None, True), ("on", True), ("1", True), ("off", False),
                              ("0", False)):
            with self.subTest(LUMO_RENDER_WARM_UP=warm_up):
                env = dict(environment, **({"LUMO_RENDER_WARM_UP": warm_up} if warm_up else {}))
                process = run("-c", code, base_env=env)
                self.assertExit(process, 0)
                self.assertEqual(int(process.stdout) > 1, runs, process.stdout)

    def test_the_environment_functions_are_the_programs_own_and_behave_as_the_c_librarys(self):
        # Every library (the interpreter, the driver) must find the program's functions, which
        # hold the lock: the global definition of each is in lumo-script itself. Through them,
        # each way of changing the environment still reaches getenv and a child process, and
        # the thread's own variable (what the renderer gives the driver) is seen on that
        # thread only, never in the environment.
        code = """
            import ctypes, json, os, subprocess, threading
            libc = ctypes.CDLL(None, use_errno=True)
            class Info(ctypes.Structure):
                _fields_ = [("fname", ctypes.c_char_p), ("fbase", ctypes.c_void_p),
                            ("sname", ctypes.c_char_p), ("saddr", ctypes.c_void_p)]
            dlsym = libc.dlsym
            dlsym.restype, dlsym.argtypes = ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_char_p]
            def owner(name):
                info = Info()
                libc.dladdr(ctypes.c_void_p(dlsym(None, name.encode())), ctypes.byref(info))
                return os.path.realpath(info.fname.decode())
            names = ["getenv", "secure_getenv", "setenv", "unsetenv", "putenv", "clearenv"]
            owners = {name: owner(name) == os.path.realpath("/proc/self/exe") for name in names}
            for function in (libc.getenv, libc.secure_getenv):
                function.restype = ctypes.c_char_p
            def child(name):
                return subprocess.run(["sh", "-c", f"echo ${{{name}-unset}}"],
                                      capture_output=True, text=True).stdout.strip()
            seen = {}
            os.environ["LUMO_T_SET"] = "a"
            seen["os.environ set"] = [libc.getenv(b"LUMO_T_SET"), child("LUMO_T_SET")]
            del os.environ["LUMO_T_SET"]
            seen["os.environ del"] = [libc.getenv(b"LUMO_T_SET"), child("LUMO_T_SET")]
            kept = ctypes.create_string_buffer(b"LUMO_T_PUT=b")
            libc.putenv(kept)
            seen["putenv"] = [libc.secure_getenv(b"LUMO_T_PUT"), child("LUMO_T_PUT")]
            libc.setenv(b"LUMO_T_OLD", b"c", 1)
            libc.setenv(b"LUMO_T_OLD", b"d", 0)
            seen["setenv, no overwrite"] = [libc.getenv(b"LUMO_T_OLD"), child("LUMO_T_OLD")]
            name, value = ctypes.c_char_p(b"LUMO_T_OWN"), ctypes.c_char_p(b"e")
            libc.lumo_set_thread_variable(name, value)
            other = []
            thread = threading.Thread(target=lambda: other.append(libc.getenv(b"LUMO_T_OWN")))
            thread.start(); thread.join()
            seen["thread variable"] = [libc.getenv(b"LUMO_T_OWN"), other[0], child("LUMO_T_OWN")]
            libc.lumo_set_thread_variable(None, None)
            seen["thread variable taken away"] = [libc.getenv(b"LUMO_T_OWN")]
            path = libc.getenv(b"PATH")
            libc.clearenv()
            seen["clearenv"] = [path is not None, libc.getenv(b"PATH"), libc.getenv(b"LUMO_T_OLD")]
            print(json.dumps([owners, {k: [v.decode() if isinstance(v, bytes) else v for v in got]
                                       for k, got in seen.items()}]))
            """
        owners, seen = results_of(run_code(code))
        self.assertEqual(owners, {name: True for name in owners})
        self.assertEqual(seen, {
            "os.environ set": ["a", "a"],
            "os.environ del": [None, "unset"],
            "putenv": ["b", "b"],
            "setenv, no overwrite": ["c", "c"],
            "thread variable": ["e", None, "unset"],
            "thread variable taken away": [None],
            "clearenv": [True, None, None],
        })

    def test_the_warm_up_leaves_every_picture_as_it_was(self):
        # The warm-up draws through the renderer on the same context first: nothing it leaves
        # there may show. Plain pictures, then ones with passes it does not warm.
        code = f"""
            import hashlib, json
            def digest():
                return hashlib.sha256(bytes(lumo._core._picture_pixels(200, 150))).hexdigest()
            out = [digest()]
            Hoops.SetRenderingOpts("shadow map = on, atmospheric attenuation = on")
            out.append(digest())
            lumo.load_scene({BRACKET!r})
            out.append(digest())
            print(json.dumps(out))
            """
        pictures = {warm_up: results_of(run_code(code, env={"LUMO_RENDER_WARM_UP": warm_up}))
                    for warm_up in ("on", "off")}
        self.assertEqual(pictures["on"], pictures["off"])
        self.assertEqual(len(set(pictures["on"])), 3)

    def test_forks_and_ends_while_the_first_context_is_made_are_safe(self):
        # The warm-up thread makes the graphics context as the script starts: these happen
        # while it does. A child that waited for a context (or a lock) it cannot have would
        # never end; each is given 20 s.
        setup = f"""
            import json, multiprocessing, os, time
            os.chdir({self.folder.name!r})
            {SHOT}
            def ended(pid):
                for _ in range(200):
                    done, status = os.waitpid(pid, os.WNOHANG)
                    if done:
                        return os.waitstatus_to_exitcode(status)
                    time.sleep(0.1)
                os.kill(pid, 9)
                return "hangs"
            """
        routes = {
            "os.fork, both take pictures": ("""
                pid = os.fork()
                if pid == 0:
                    os._exit(0 if shot("child.png") is True else 1)
                result = [shot("parent.png"), ended(pid)]
                """, [True, 0]),
            "os.fork, the child ends at once and the parent takes a picture": ("""
                pid = os.fork()
                if pid == 0:
                    os._exit(0)
                result = [ended(pid), shot("parent.png")]
                """, [0, True]),
            "a forked pool": ("""
                with multiprocessing.get_context("fork").Pool(2) as pool:
                    result = pool.map_async(shot, ["p1.png", "p2.png"]).get(20)
                """, [True, True]),
            "the script ends at once": ("result = None\n", None),
        }
        for route, (code, expected) in routes.items():
            with self.subTest(route=route):
                program = textwrap.dedent(setup) + textwrap.dedent(code)
                process = run("-c", program + "print(json.dumps(result))\n", timeout=90,
                              env={"LUMO_RENDER_WARM_UP": "on"})
                self.assertEqual(results_of(process), expected, process.stderr)
                self.assertEqual(process.stderr, "")

    def test_rasteriser_threads_follow_the_cpus_the_process_may_use(self):
        # llvmpipe names its rasteriser threads llvmpipe-N. One CPU: none (the drawing thread
        # rasterises); several: one each; a count the user sets stands. The count is not left
        # in the environment for children.
        cpus = sorted(os.sched_getaffinity(0))
        cases = [([cpus[0]], None, 0), ([cpus[0]], "3", 3)]
        if len(cpus) >= 2:
            cases.append((cpus[:2], None, 2))
        environment = {k: v for k, v in os.environ.items() if k != "LP_NUM_THREADS"}
        code = """
            import json, os, subprocess
            lumo.picture(48, 36)
            names = [open(f"/proc/self/task/{t}/comm").read().strip()
                     for t in os.listdir("/proc/self/task")]
            child = subprocess.run(["sh", "-c", "echo ${LP_NUM_THREADS-unset}"],
                                   capture_output=True, text=True).stdout.strip()
            print(json.dumps([sum(n.startswith("llvmpipe-") for n in names), child]))
            """
        for allowed, count, threads in cases:
            with self.subTest(cpus=allowed, LP_NUM_THREADS=count):
                env = dict(environment, **({"LP_NUM_THREADS": count} if count else {}))
                process = subprocess.run(
                    [BENCH, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                    env=env, timeout=60, preexec_fn=lambda: os.sched_setaffinity(0, allowed))
                self.assertEqual(results_of(process), [threads, count or "unset"],
                                 process.stderr)

    def test_forked_children_and_other_threads_take_pictures_after_the_first(self):
        # Each route runs after the process has made a picture, and is given 20 s: a child
        # that waits for its parent's graphics context would never end.
        setup = f"""
            import json, multiprocessing, os, threading, time
            os.chdir({self.folder.name!r})
            {SHOT}
            shot("first.png")
            """
        routes = {
            "process": ("""
                p = multiprocessing.get_context("fork").Process(
                    target=shot, args=("c.png",), daemon=True)
                p.start(); p.join(20); result = p.exitcode
                """, 0),
            "pool": ("""
                with multiprocessing.get_context("fork").Pool(2) as pool:
                    result = pool.map_async(shot, ["p1.png", "p2.png", "p3.png"]).get(20)
                """, [True, True, True]),
            "os.fork, the parent rendering meanwhile": ("""
                pid = os.fork()
                if pid == 0:
                    os._exit(0 if shot("f.png") is True else 1)
                parent = shot("parent.png")
                for _ in range(200):
                    done, status = os.waitpid(pid, os.WNOHANG)
                    if done:
                        break
                    time.sleep(0.1)
                else:
                    os.kill(pid, 9)
                result = [parent, os.waitstatus_to_exitcode(status) if done else "hangs"]
                """, [True, 0]),
            "another thread, then the main one": ("""
                out = []
                t = threading.Thread(target=lambda: out.append(shot("t.png")))
                t.start(); t.join(20); result = [out, shot("m.png")]
                """, [[True], True]),
        }
        for route, (code, expected) in routes.items():
            with self.subTest(route=route):
                program = textwrap.dedent(setup) + textwrap.dedent(code)
                process = run("-c", program + "print(json.dumps(result))\n", timeout=90,
                              env={"LUMO_RENDER_WARM_UP": "on"})
                self.assertEqual(results_of(process), expected, process.stderr)

    def test_driver_options_colours_and_visibility_set_from_a_script_reach_the_picture(self):
        target = self.path("gray.png")
        process = run_code(f"""
            import json
            key = lumo.picture_key()
            lumo.hoops.set_driver_options(key, "force gray scale, window opacity = 0.5")
            lumo.hoops.set_color(key, "faces = red")
            lumo.hoops.set_visibility(key, "edges = on")
            shown = [lumo.hoops.show_color(key), lumo.hoops.show_visibility(key)]
            errors = []
            for name, segment, text in [
                    ("set_driver_options", key, "window opacity = (1, 2)"),
                    ("set_color", key, "faces = (r = 2, g = 0, b = 0)"),
                    ("set_visibility", key, "faces = 3"),
                    ("set_color", 987654321, "faces = red"),
                    ("set_color", key, 3),
                    ("set_color", key, "faces = blue\\0")]:
                try:
                    getattr(lumo.hoops, name)(segment, text)
                except (ValueError, TypeError) as error:
                    errors.append(type(error).__name__ + ": " + str(error))
            shown.append(lumo.hoops.show_color(key))
            lumo.snapshot({target!r}, 64, 48)
            print(json.dumps([shown, errors]))
            """)
        shown, errors = results_of(process)
        # A refused text changes nothing.
        self.assertEqual(shown, ["faces=red", "edges=on", "faces=red"])
        self.assertEqual(errors, [
            'ValueError: lumo.hoops.set_driver_options: the value of "window opacity" must be '
            'a number in "window opacity = (1, 2)"',
            'ValueError: lumo.hoops.set_color: the value of "faces/r" must be from 0 to 1 in '
            '"faces = (r = 2, g = 0, b = 0)"',
            'ValueError: lumo.hoops.set_visibility: the value of "faces" must be on or off in '
            '"faces = 3"',
            "ValueError: lumo.hoops.set_color: no segment has key 987654321",
            'TypeError: lumo.hoops.set_color: argument "text" must be a str, got int',
            'ValueError: lumo.hoops.set_color: argument "text" holds a NUL character'])
        width, height, rows = png_pixels(target)
        pixels = [pixel for row in rows for pixel in row]
        self.assertTrue(all(r == g == b for r, g, b, _ in pixels))
        # See-through where the background shows (in part, at multisampled edges), which is
        # round the model; the model itself opaque.
        alphas = [a for _, _, _, a in pixels]
        self.assertEqual((min(alphas), max(alphas)), (128, 255))
        self.assertGreater(alphas.count(255), 100)
        self.assertTrue(all(a == 128 for _, _, _, a in rows[0]))

    def test_camera_is_fitted_read_and_set(self):
        process = run_code("""
            import json
            fitted = lumo.camera()
            lumo.set_camera(position=(1, -8, 2), field=(3, 2))
            changed = lumo.camera()
            errors = []
            sight = [t - p for t, p in zip(changed["target"], changed["position"])]
            for kwargs in ({"position": changed["target"]}, {"up": [2 * s for s in sight]},
                           {"field": (0, 1)}, {"target": (1, 2)}, {"up": (0, 0, float("nan"))},
                           {"position": "far"}, {"up": (0, True, 1)}):
                try:
                    lumo.set_camera(**kwargs)
                except (ValueError, TypeError) as error:
                    errors.append(type(error).__name__)
            unchanged = lumo.camera() == changed
            lumo.set_camera(**fitted)
            print(json.dumps([fitted, changed, errors, unchanged, lumo.camera() == fitted]))
            """, "--scene", BRACKET)
        fitted, changed, errors, unchanged, restored = results_of(process)
        # The bracket spans (0, 0, 0) to (4, 2, 3): the camera looks into it from the front
        # right, above (its target moved across the line of sight to centre it in the picture).
        tx, ty, tz = fitted["target"]
        self.assertTrue(0 < tx < 4 and 0 < ty < 2 and 0 < tz < 3, fitted)
        self.assertEqual(fitted["up"], [0, 0, 1])
        x, y, z = fitted["position"]
        self.assertTrue(x > tx and y < ty and z > tz, fitted)
        self.assertEqual(changed["position"], [1, -8, 2])
        self.assertEqual(changed["field"], [3, 2])
        self.assertEqual(changed["target"], fitted["target"])
        self.assertEqual(errors, ["ValueError", "ValueError", "ValueError", "ValueError",
                                  "ValueError", "TypeError", "TypeError"])
        self.assertTrue(unchanged)
        self.assertTrue(restored)


def pathlib_type_name():
    import pathlib
    return type(pathlib.Path("x")).__name__


if __name__ == "__main__":
    unittest.main()
