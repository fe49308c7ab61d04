"""End-to-end tests of pictures as arrays and pictures in tests: lumo.picture, lumo.view, the
PNG text chunks, lumo.testing.assert_picture_matches and the pytest plugin.

Run by ctest against both entries (the bench and python3 importing lumo); the groups are
PictureArraysTests and PictureTestsTests.
"""

import os
import sys
import tomllib
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import SOURCE_DIR, BenchTestCase, results_of, run, run_code  # noqa: E402


class PictureArraysTests(BenchTestCase):
    def test_picture_view_and_snapshot_hold_the_same_pixels(self):
        process = run_code("""
            import json, sys
            import numpy as np
            array = lumo.picture(64, 48)
            png = lumo.view(64, 48)._repr_png_()
            path = lumo.snapshot("a.png", 64, 48)
            from_file, texts = lumo._core._read_png(path.read_bytes())
            from_view, _ = lumo._core._read_png(png)
            sys.modules["numpy"] = None  # as where numpy is not installed
            plain = lumo.picture(64, 48)
            sys.modules["numpy"] = np
            print(json.dumps([
                [array.shape, str(array.dtype), array.flags.writeable],
                bool((np.asarray(from_file) == array).all()),
                bool((np.asarray(from_view) == array).all()),
                [type(plain).__name__, list(plain.shape), bytes(plain) == array.tobytes()],
                int(array[..., 3].min()), sorted(texts), texts["Size"],
                texts["Camera"].startswith("position=("), bool(texts["Mesa"])]))
            """, cwd=self.folder.name)
        (array, file_same, view_same, plain, alpha, keys, size, camera,
         mesa) = results_of(process)
        self.assertEqual(array, [[48, 64, 4], "uint8", True])
        self.assertTrue(file_same)
        self.assertTrue(view_same)
        self.assertEqual(plain, ["memoryview", [48, 64, 4], True])
        self.assertEqual(alpha, 255)
        self.assertEqual(keys, sorted(["Software", "Renderer", "Mesa", "OpenGL", "Camera", "Size",
                                       "Rendering options", "Driver options", "Heuristics",
                                       "Line weight"]))
        self.assertEqual(size, "64x48")
        self.assertTrue(camera)
        self.assertTrue(mesa)

    def test_bad_sizes_name_the_function(self):
        process = run_code("""
            import json
            errors = []
            for call in ("lumo.picture(0, 10)", "lumo.picture(10, True)", "lumo.view(20000)"):
                try:
                    eval(call)
                except (TypeError, ValueError) as error:
                    errors.append(str(error))
            print(json.dumps(errors))
            """)
        self.assertEqual(results_of(process), [
            "lumo.picture: width must be from 1 to 16384, not 0",
            "lumo.picture: height must be an int, got bool",
            "lumo.view: width must be from 1 to 16384, not 20000"])


class PictureTestsTests(BenchTestCase):
    def test_assert_picture_matches_counts_writes_and_names_what_differs(self):
        process = run_code("""
            import json, os
            import lumo.testing
            lumo.snapshot("ref.png", 40, 30)
            good = lumo.picture(40, 30)
            one = good.copy()
            one[3, 4, 0] ^= 0x10  # one pixel, by 16
            cases = {
                "same": (good, {}),
                "same file": (lumo.snapshot("same.png", 40, 30), {}),
                "one pixel": (one, {}),
                "one pixel within the tolerance": (one, {"tolerance": 16}),
                "one pixel allowed": (one, {"max_differing": 1}),
                "another size": (lumo.picture(41, 30), {}),
            }
            results = {}
            for name, (actual, options) in cases.items():
                try:
                    lumo.testing.assert_picture_matches(actual, "ref.png", failures="out",
                                                        **options)
                    results[name] = "ok"
                except AssertionError as error:
                    results[name] = str(error)
            written = sorted(os.listdir("out"))
            lumo.set_camera(field=(20, 20))
            try:
                lumo.testing.assert_picture_matches(lumo.picture(40, 30), "ref.png")
            except AssertionError as error:
                results["camera"] = str(error)
            default_folder = sorted(os.listdir("lumo-failures"))
            try:
                lumo.testing.assert_picture_matches(good, "missing.png")
            except FileNotFoundError as error:
                results["missing"] = str(error)
            print(json.dumps([results, written, default_folder]))
            """, cwd=self.folder.name)
        results, written, default_folder = results_of(process)
        for name in ("same", "same file", "one pixel within the tolerance", "one pixel allowed"):
            self.assertEqual(results[name], "ok", name)
        self.assertIn("1 of 1200 pixels differ by more than 0 (at most 0 may), by up to 16",
                      results["one pixel"])
        self.assertIn(os.path.join("out", "ref.difference.png"), results["one pixel"])
        self.assertIn("the picture is 41x30, the reference ref.png 40x30", results["another size"])
        self.assertEqual(written, ["ref.actual.png", "ref.difference.png"])
        self.assertIn("how they were made differs:\n  Camera: the reference has 'position=",
                      results["camera"])
        self.assertEqual(default_folder, ["ref.actual.png", "ref.difference.png"])
        self.assertIn("cannot read the reference picture 'missing.png'", results["missing"])

    def test_the_pytest_plugin_compares_fails_and_updates(self):
        os.mkdir(self.path("pictures"))
        test = self.write("pictures/test_view.py", """
            import lumo
            from lumo import Hoops

            def test_view(lumo_picture):
                Hoops.SetLineWidth(WIDTH)
                lumo_picture("view", width=48, height=36)
            """)
        source = open(test, encoding="utf-8").read()

        def pytest(width, *options):
            with open(test, "w", encoding="utf-8") as file:
                file.write(source.replace("WIDTH", str(width)))
            return run("-m", "pytest", "-p", "lumo.pytest_plugin", "-q", "-p", "no:cacheprovider",
                       *options, self.path("pictures"), cwd=self.folder.name)

        missing = pytest(2)
        written = pytest(2, "--lumo-update-references")
        same = pytest(2)
        changed = pytest(5)
        updated = pytest(5, "--lumo-update-references")
        again = pytest(5)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("no reference picture", missing.stdout)
        self.assertIn("--lumo-update-references", missing.stdout)
        for process in (written, same, updated, again):
            self.assertEqual(process.returncode, 0, process.stdout + process.stderr)
        self.assertEqual(changed.returncode, 1)
        self.assertIn("Line weight: the reference has '2', this picture '5'", changed.stdout)
        self.assertTrue(os.path.exists(self.path("pictures/references/lumo-failures/"
                                                 "view.difference.png")))

    def test_the_example_folder_passes_against_its_references(self):
        process = run("-m", "pytest", "-p", "lumo.pytest_plugin", "-q", "-p", "no:cacheprovider",
                      os.path.join(SOURCE_DIR, "examples", "picture-tests"),
                      cwd=self.folder.name)
        self.assertEqual(process.returncode, 0, process.stdout + process.stderr)
        self.assertIn("2 passed", process.stdout)

    def test_the_installed_entry_point_and_p_load_the_plugin_once(self):
        # Where lumo is installed, pytest finds the plugin through the package's pytest11 entry
        # point; `-p lumo.pytest_plugin` (as the README says) must then not register it twice.
        # The entry point is taken from pyproject.toml into a dist-info folder of its own.
        with open(os.path.join(SOURCE_DIR, "pyproject.toml"), "rb") as file:
            points = tomllib.load(file)["project"]["entry-points"]["pytest11"]
        info = self.path("site/lumo_probe-1.0.dist-info")
        os.makedirs(info)
        with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as file:
            file.write("Metadata-Version: 2.1\nName: lumo-probe\nVersion: 1.0\n")
        with open(os.path.join(info, "entry_points.txt"), "w", encoding="utf-8") as file:
            file.write("[pytest11]\n" + "".join(f"{name} = {value}\n"
                                                 for name, value in points.items()))
        example = os.path.join(SOURCE_DIR, "examples", "picture-tests")
        path = os.pathsep.join(filter(None, [self.path("site"), os.environ.get("PYTHONPATH")]))
        for options in (["-p", "lumo.pytest_plugin"], []):
            process = run("-m", "pytest", *options, "-q", "-p", "no:cacheprovider", example,
                          cwd=self.folder.name, env={"PYTHONPATH": path})
            self.assertEqual(process.returncode, 0, process.stdout + process.stderr)
            self.assertIn("2 passed", process.stdout)


if __name__ == "__main__":
    unittest.main()
