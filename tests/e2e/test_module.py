"""End-to-end tests of the module entry: Debian's python3 importing lumo (from the build tree's
python/ folder), which starts a session in its own process, and the workers it starts.

Run by ctest with LUMO_PACKAGE_PARENT naming the folder that holds the package; the groups are
ImportTests and WorkersTests.
"""

import os
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import PLUGIN, SOURCE_DIR, BenchTestCase, results_of  # noqa: E402

PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
PACKAGE_PARENT = os.environ.get("LUMO_PACKAGE_PARENT", "")


def run_python(*args, env=None, cwd=None, timeout=120, unset=()):
    """Runs python3 with the package on its path and nothing handed down by a bench (nor the
    variables named in `unset`)."""
    full_env = {name: value for name, value in os.environ.items()
                if not name.startswith(("PYTHON", "LUMO_SCRIPT_")) and name not in unset}
    full_env["PYTHONPATH"] = PACKAGE_PARENT
    full_env.update(env or {})
    return subprocess.run([PYTHON, *args], capture_output=True, env=full_env, cwd=cwd,
                          timeout=timeout, encoding="utf-8", errors="replace")


def run_code(code, **kwargs):
    return run_python("-c", textwrap.dedent(code), **kwargs)


class ImportTests(BenchTestCase):
    def test_import_starts_a_session_with_the_plugin_beside_the_module(self):
        process = run_code("""
            import builtins, contextlib, inspect, io, json, os, sys
            import lumo
            from lumo import Hoops
            captured = io.StringIO()
            with contextlib.redirect_stderr(captured):
                Hoops.SetRenderingOpts("sparkles")
            picture = lumo.snapshot("a.png", 40, 30)
            print(json.dumps([
                Hoops.Version(), [plugin[0] for plugin in lumo.plugins()],
                lumo.commands("Hoops")[0], Hoops is sys.modules["Hoops"],
                hasattr(builtins, "Hoops"), str(inspect.signature(lumo.load_scene)),
                "sparkles" in captured.getvalue(), os.path.abspath(str(picture)),
                os.path.realpath(lumo._core.__file__)]))
            """, cwd=self.folder.name)
        (version, plugins, first_command, same_module, in_builtins, signature, display,
         picture, core) = results_of(process)
        self.assertIn("headless", version)
        self.assertEqual(plugins, ["OrbScripting", "LumoHoopsScriptCommands"])
        self.assertEqual(first_command, "SaveHMF")
        self.assertTrue(same_module)
        self.assertFalse(in_builtins)  # python3's namespaces are its own
        self.assertEqual(signature, "(path: str | bytes | os.PathLike) -> None")
        self.assertTrue(display)
        self.assertEqual(picture, self.path("a.png"))
        with open(picture, "rb") as file:
            self.assertEqual(file.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertEqual(os.path.dirname(core), os.path.realpath(os.path.join(PACKAGE_PARENT,
                                                                              "lumo")))

    def test_what_a_parent_bench_hands_down_is_taken_and_checked(self):
        cases = [
            # environment, exit status, text in the output
            ({"LUMO_SCRIPT_PLUGINS": PLUGIN, "LUMO_SCRIPT_VIEW": "plain"}, 0, "ok"),
            ({"LUMO_SCRIPT_PLUGINS": "/nonexistent/libNothing.so"}, 1,
             "ImportError: lumo: cannot load plug-in '/nonexistent/libNothing.so'"),
            ({"LUMO_SCRIPT_PLUGINS": "bad%escape"}, 1, "ImportError: lumo: LUMO_SCRIPT_PLUGINS"),
            ({"LUMO_SCRIPT_VIEW": "sideways"}, 1, "ImportError: lumo: LUMO_SCRIPT_VIEW"),
        ]
        for env, status, text in cases:
            with self.subTest(env=env):
                process = run_code("""
                    import lumo
                    try:
                        lumo.Hoops.setShadow(True)
                    except RuntimeError as error:  # the plain view is active
                        print("not a HOOPS view" in str(error) and "ok")
                    """, env=env)
                self.assertEqual(process.returncode, status, process.stderr)
                self.assertIn(text, process.stdout + process.stderr)


    def test_the_warm_up_runs_only_when_asked_for(self):
        # python3's environment functions are the C library's, without a lock: a thread that
        # starts the driver beside a script's os.environ[...] = ... could crash the process.
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("the warm-up never runs on one CPU")
        code = "import os, lumo; print(len(os.listdir('/proc/self/task')))\n"
        for warm_up, runs in ((None, False), ("on", True)):
            with self.subTest(LUMO_RENDER_WARM_UP=warm_up):
                env = {"LUMO_RENDER_WARM_UP": warm_up} if warm_up else {}
                process = run_python("-c", code, env=env, unset={"LUMO_RENDER_WARM_UP"})
                self.assertEqual(process.returncode, 0, process.stderr)
                self.assertEqual(int(process.stdout) > 1, runs, process.stdout)

class WorkersTests(BenchTestCase):
    def test_workers_of_every_start_method_picture_as_the_parent(self):
        script = self.write("workers.py", """
            import concurrent.futures, json, multiprocessing, sys
            import lumo

            def picture(path):
                lumo.snapshot(path, 64, 48)
                with open(path, "rb") as file:
                    return file.read()

            if __name__ == "__main__":
                reference = picture("parent.png")
                same = {}
                for method in ("fork", "spawn", "forkserver"):
                    with multiprocessing.get_context(method).Pool(2) as pool:
                        pictures = pool.map(picture, [f"{method}-{i}.png" for i in range(3)])
                    same[method] = pictures == [reference] * 3
                with concurrent.futures.ProcessPoolExecutor(2) as executor:
                    same["futures"] = list(executor.map(picture, ["f.png"])) == [reference]
                print(json.dumps(same))
            """)
        process = run_python(script, cwd=self.folder.name)
        self.assertEqual(results_of(process),
                         {"fork": True, "spawn": True, "forkserver": True, "futures": True})

    def test_a_dask_cluster_of_four_workers_pictures_as_one_process(self):
        # The tasks import their function from a module of their own, as a cluster's workers
        # must; each sets the camera, since a worker's session goes on from task to task.
        self.write("model_pictures.py", """
            import pathlib
            import lumo

            def picture(path):
                lumo.load_scene(path)
                lumo.set_camera(position=(30, -40, 25), target=(0, 0, 2), up=(0, 0, 1),
                                field=(28, 21))
                return pathlib.Path(path).name, lumo.view(160, 120)._repr_png_()
            """)
        scenes = os.path.join(SOURCE_DIR, "examples", "scenes")
        script = self.write("cluster.py", """
            import glob, json, sys
            from dask.distributed import Client, LocalCluster
            import model_pictures

            if __name__ == "__main__":
                paths = sorted(glob.glob(sys.argv[1] + "/*.hmf")) * 3
                alone = [model_pictures.picture(path) for path in paths]
                with LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \\
                        Client(cluster) as client:
                    futures = client.map(model_pictures.picture, paths, pure=False)
                    pictured = client.gather(futures)
                    workers = len(client.scheduler_info()["workers"])
                print(json.dumps([workers, len(paths), pictured == alone,
                                  len({picture for _, picture in alone})]))
            """)
        process = run_python(script, scenes, cwd=self.folder.name,
                             env={"PYTHONPATH": PACKAGE_PARENT + os.pathsep + self.folder.name},
                             timeout=240)
        workers, count, same, different = results_of(process)
        self.assertEqual(workers, 4)
        self.assertEqual(count, 6)
        self.assertTrue(same)
        self.assertEqual(different, 2)  # the two scenes picture differently


if __name__ == "__main__":
    unittest.main()
