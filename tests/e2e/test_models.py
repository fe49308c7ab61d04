"""End-to-end tests of model files in the bench: --scene and lumo.load_scene with STEP, IGES,
BREP and mesh files, lumo.import_model, lumo.export_model, their pictures and their errors.

The models are written by the libraries themselves (write-sample-models, named by
LUMO_SAMPLE_MODELS). Run by ctest like test_bench.py.
"""

import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import BENCH, DATA, BenchTestCase, results_of, run, run_code  # noqa: E402

WRITE_SAMPLES = os.environ.get("LUMO_SAMPLE_MODELS", "")
MESH_EXTENSIONS = ["stl", "obj", "ply", "off", "gltf", "glb", "3mf", "dae", "fbx"]


def png_pixels(path):
    """The (width, height, rows of (r, g, b, a)) of an 8-bit RGBA PNG file, as the bench writes
    them."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        (length,), kind = struct.unpack(">I", data[at:at + 4]), data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), 4 * width, [], bytearray(4 * width)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(row[i:i + 4]) for i in range(0, stride, 4)])
        previous = row
    return width, height, rows


def count(rows, test):
    return sum(1 for row in rows for pixel in row if test(pixel))


def dark(pixel):
    return max(pixel[:3]) < 60


@unittest.skipUnless(WRITE_SAMPLES, "no sample model writer")
class ModelsTests(BenchTestCase):
    @classmethod
    def setUpClass(cls):
        cls.samples = tempfile.TemporaryDirectory(prefix="lumo-models-")
        subprocess.run([WRITE_SAMPLES, cls.samples.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.samples.cleanup()

    def sample(self, name):
        return os.path.join(self.samples.name, name)

    def snapshot(self, scene, code="pass", size="200x150"):
        target = self.path("view.png")
        process = run("--scene", scene, "--size", size, "--snapshot", target, "-c", code)
        self.assertExit(process, 0)
        self.assertEqual(process.stdout, "", "a library wrote to stdout")
        return png_pixels(target)[2]

    def test_a_step_assembly_shows_its_parts_in_their_colours_with_black_edges(self):
        rows = self.snapshot(self.sample("sample.step"))
        red = count(rows, lambda p: p[0] > 120 and p[1] < 40 and p[2] < 40)
        blue = count(rows, lambda p: p[2] > 120 and p[0] < 40 and p[1] < 40)
        edges = count(rows, dark)
        self.assertGreater(red, 2000)
        self.assertGreater(blue, 500)
        self.assertGreater(edges, 200)
        wide = count(self.snapshot(self.sample("sample.step"), "Hoops.SetLineWidth(6)"), dark)
        self.assertGreater(wide, 3 * edges)

    def test_iges_brep_and_every_mesh_format_load_by_extension_in_any_case(self):
        shutil.copy(self.sample("cubes.stl"), self.path("CUBES.STL"))
        files = [self.sample("sample.igs"), self.sample("sample.brep"), self.path("CUBES.STL")]
        files += [self.sample("cubes." + extension) for extension in MESH_EXTENSIONS]
        process = run_code(f"""
            import json
            out = []
            for path in {files!r}:
                lumo.load_scene(path)
                out.append(len(lumo.render_ids()))
            print(json.dumps(out))
            """)
        for path, nodes in zip(files, results_of(process)):
            self.assertGreaterEqual(nodes, 3, path)  # the picture, segment "1" and the model
        self.assertEqual(process.stdout.count("\n"), 1, process.stdout)

    def test_a_metafile_save_and_load_give_the_same_picture(self):
        saved = self.path("saved.hmf")
        before = self.snapshot(self.sample("sample.step"), f"Hoops.SaveHMF({saved!r})")
        self.assertEqual(self.snapshot(saved), before)

    def test_export_then_import_gives_the_same_picture(self):
        before = self.snapshot(self.sample("cubes.obj"))
        for extension in ["glb", "gltf", "obj", "ply"]:
            exported = self.path("exported." + extension)
            process = run("--scene", self.sample("cubes.obj"), "-c",
                          f"lumo.export_model({exported!r})")
            self.assertExit(process, 0)
            after = self.snapshot(exported)
            differing = sum(1 for a, b in zip(before, after) for p, q in zip(a, b)
                            if max(abs(x - y) for x, y in zip(p, q)) > 8)
            if extension == "ply":  # the format keeps no materials: the shapes only
                differing = sum(1 for a, b in zip(before, after) for p, q in zip(a, b)
                                if (p == before[0][0]) != (q == before[0][0]))
            self.assertLess(differing, 20, extension)

    def test_import_model_adds_below_segment_1_or_into_and_returns_the_key(self):
        process = run_code(f"""
            import json
            before = len(lumo.render_ids())
            first = lumo.import_model({self.sample("cubes.glb")!r})
            second = lumo.import_model({self.sample("cubes.glb")!r}, into=lumo.picture_key(),
                                       up="z", tolerance=None)
            step = lumo.import_model({self.sample("sample.step")!r}, tolerance=0.01)
            out = [before < len(lumo.render_ids()), isinstance(first, int), first != second,
                   lumo.hoops.show_visibility(step)]
            for kwargs in (dict(into=987654321), dict(up="x"), dict(tolerance=-1),
                           dict(tolerance=True), dict(into="1")):
                try:
                    lumo.import_model({self.sample("cubes.glb")!r}, **kwargs)
                except (ValueError, TypeError) as error:
                    out.append([type(error).__name__, str(error)])
            print(json.dumps(out))
            """)
        out = results_of(process)
        self.assertEqual(out[:4], [True, True, True, ""])
        self.assertEqual([kind for kind, _ in out[4:]],
                         ["ValueError", "ValueError", "ValueError", "TypeError", "TypeError"])
        self.assertIn("into 987654321 names no segment", out[4][1])
        self.assertIn("up must be 'auto', 'y' or 'z'", out[5][1])

    def test_bad_files_are_refused_naming_the_file_and_change_nothing(self):
        garbage = self.write("garbage.step", "not a step file\n")
        empty = self.write("empty.off", "OFF\n0 0 0\n")
        missing = self.path("missing.stl")
        broken = os.path.join(DATA, "broken.hmf")
        process = run_code(f"""
            import json
            before = lumo.render_ids()
            lumo.snapshot({self.path("before.png")!r}, 64, 48)
            out = []
            for path in ({garbage!r}, {empty!r}, {missing!r}, {broken!r}):
                for call in (lumo.load_scene, lumo.import_model):
                    try:
                        call(path)
                    except Exception as error:
                        out.append([type(error).__name__, isinstance(error, ValueError),
                                    isinstance(error, RuntimeError), isinstance(error, OSError),
                                    str(error)])
            for path in ({self.path("x.xyz")!r}, {self.path("no/folder/x.glb")!r}):
                try:
                    lumo.export_model(path)
                except Exception as error:
                    out.append([type(error).__name__, str(error)])
            lumo.snapshot({self.path("after.png")!r}, 64, 48)
            out.append(lumo.render_ids() == before)
            print(json.dumps(out))
            """)
        out = results_of(process)
        self.assertTrue(out[-1], "the scene changed")
        self.assertEqual(png_pixels(self.path("before.png")), png_pixels(self.path("after.png")))
        for error in out[0:2] + out[6:8]:  # garbage.step, broken.hmf
            self.assertEqual(error[:4], ["FileFormatError", True, True, False])
        self.assertIn("garbage.step: OpenCASCADE cannot read it as STEP", out[0][4])
        self.assertIn("empty.off: ", out[2][4])
        self.assertEqual(out[2][:4], ["FileFormatError", True, True, False])
        self.assertIn("broken.hmf:3:", out[6][4])
        self.assertEqual(out[4][:4], ["OSError", False, False, True])
        self.assertIn(f'cannot read the model "{missing}": No such file', out[4][4])
        self.assertEqual(out[8][0], "ValueError")
        self.assertIn("the extension is none of .glb .gltf .stl .obj .ply", out[8][1])
        self.assertEqual(out[9][0], "OSError")
        self.assertIn("no/folder/x.glb", out[9][1])

        process = run("--scene", garbage, "-c", "print('never')")
        self.assertExit(process, 2)
        self.assertIn("garbage.step: OpenCASCADE cannot read it as STEP", process.stderr)
        self.assertEqual(process.stdout, "")

    def test_ctrl_c_stops_a_long_import_and_keeps_the_scene(self):
        # Meshed this finely the post alone takes seconds, the parallel mesher reporting from
        # its own threads.
        code = f"""
            import json, lumo
            before = lumo.render_ids()
            try:
                lumo.import_model({self.sample("sample.step")!r}, tolerance=1e-6)
                outcome = "imported"
            except KeyboardInterrupt:
                outcome = "interrupted"
            print(json.dumps([outcome, lumo.render_ids() == before, Hoops.Version() != ""]))
            """
        process = subprocess.Popen(
            [BENCH, "-c", code.replace("\n            ", "\n")], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        time.sleep(1.5)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(json.loads(out.decode().splitlines()[-1]), ["interrupted", True, True])


if __name__ == "__main__":
    unittest.main()
