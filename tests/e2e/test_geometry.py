"""End-to-end tests of geometry from Python: lumo.hoops.insert_shell, insert_polyline and
insert_markers from numpy arrays and sequences, read back with lumo.hoops.show_geometry, and
the errors that name what is wrong.

Run by ctest against both entries (the bench and python3 importing lumo); the group is
GeometryTests.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_bench import BenchTestCase, results_of, run_code  # noqa: E402

SQUARE = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]


class GeometryTests(BenchTestCase):
    def test_any_buffer_or_sequence_goes_in_as_given(self):
        process = run_code("""
            import json
            import numpy as np
            square = np.array(%r, dtype=np.float64)
            wide = np.zeros((4, 6), dtype=np.float32)
            wide[:, ::2] = square  # a strided view: every other column
            cases = {
                "float64 rows": (square, np.array([[0, 1, 2], [0, 2, 3]], dtype=np.int64)),
                "float32 strided, int32 quads": (wide[:, ::2], np.array([[0, 1, 2, 3]],
                                                                        dtype=np.int32)),
                "reversed rows, uint16": (square[::-1], np.array([[3, 2, 1]], dtype=np.uint16)),
                "reversed face rows": (square, np.array([[0, 2, 3], [0, 1, 2]])[::-1]),
                "sequences": (%r, [[0, 1, 2], (0, 2, 3)]),
                "flat list with a hole": (%r + [(0.25, 0.25, 0), (0.75, 0.25, 0),
                                                 (0.5, 0.75, 0)],
                                          np.array([4, 0, 1, 2, 3, -3, 4, 5, 6])),
            }
            shown = {}
            for name, (points, faces) in cases.items():
                key = lumo.hoops.insert_shell(points, faces)
                shown[name] = lumo.hoops.show_geometry(key)
            line = lumo.hoops.insert_polyline(square[:, [0, 2, 1]])
            markers = lumo.hoops.insert_markers(square)
            shown["polyline"] = lumo.hoops.show_geometry(line)
            shown["markers"] = [lumo.hoops.show_geometry(key) for key in markers]
            print(json.dumps([shown, lumo.hoops.open_depth()]))
            """ % (SQUARE, SQUARE, SQUARE))
        shown, depth = results_of(process)
        square = [list(map(float, point)) for point in SQUARE]
        self.assertEqual(shown["float64 rows"], ["shell", square, [3, 0, 1, 2, 3, 0, 2, 3]])
        self.assertEqual(shown["float32 strided, int32 quads"], ["shell", square, [4, 0, 1, 2, 3]])
        self.assertEqual(shown["reversed rows, uint16"], ["shell", square[::-1], [3, 3, 2, 1]])
        self.assertEqual(shown["reversed face rows"], ["shell", square, [3, 0, 1, 2, 3, 0, 2, 3]])
        self.assertEqual(shown["sequences"], ["shell", square, [3, 0, 1, 2, 3, 0, 2, 3]])
        self.assertEqual(shown["flat list with a hole"][2], [4, 0, 1, 2, 3, -3, 4, 5, 6])
        self.assertEqual(shown["polyline"], ["polyline", [[x, z, y] for x, y, z in square], []])
        self.assertEqual(shown["markers"], [["marker", [point], []] for point in square])
        self.assertEqual(depth, 0)

    def test_colours_at_points_go_in_with_the_shell_and_read_back(self):
        process = run_code("""
            import json
            import numpy as np
            corners = np.array([(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 1)], dtype=np.float32)
            keys = [lumo.hoops.insert_shell(%r, [[0, 1, 2, 3]], colors=colors)
                    for colors in (corners, corners.astype(np.float64).tolist(), None)]
            print(json.dumps([lumo.hoops.show_point_colors(key) for key in keys]))
            """ % (SQUARE,))
        array, sequence, none = results_of(process)
        corners = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [1.0, 1.0, 1.0]]
        self.assertEqual(array, corners)
        self.assertEqual(sequence, corners)
        self.assertEqual(none, [])

    def test_what_is_wrong_is_named_and_nothing_goes_in(self):
        cases = [
            # call, error type, message
            ("insert_shell(POINTS[:, :2], FACES)", "ValueError",
             "insert_shell: points must have the shape (n, 3), got (4, 2)"),
            ("insert_shell(POINTS, FACES + 2)", "ValueError",
             "insert_shell: faces[0][2] is 4, which names none of the 4 points (0 to 3)"),
            ("insert_shell(POINTS, -FACES)", "ValueError", "insert_shell: faces[0][1] is -1"),
            ("insert_shell(np.where(POINTS == 1, np.nan, POINTS), FACES)", "ValueError",
             "insert_shell: points[1] holds nan, which is not a finite number"),
            ("insert_shell(POINTS * 1e300, FACES)", "ValueError",
             "points[1] holds 1.0000000000000001e+300, beyond the range of a 32-bit float"),
            ("insert_shell(POINTS, FACES.astype(float))", "TypeError",
             "insert_shell: faces must hold integers, got items of format 'd'"),
            ("insert_shell(POINTS, FACES[:, :2])", "ValueError",
             "faces must have the shape (m, k) with k of 3 or more corners per face, got (2, 2)"),
            ("insert_shell(POINTS, [4, 0, 1, 2])", "ValueError",
             "insert_shell: faces[0] is 4, but only 3 indices follow it"),
            ("insert_shell(POINTS, [-3, 0, 1, 2])", "ValueError",
             "insert_shell: faces[0] is -3: a hole must follow the face it is in"),
            ("insert_shell(POINTS, [[0, 1]])", "ValueError",
             "insert_shell: faces[0] must be a sequence of 3 or more point indices"),
            ("insert_shell(POINTS, [[0, 1, 2.0]])", "TypeError",
             "insert_shell: faces[0][2] must be an int, got float"),
            ("insert_shell(POINTS, [])", "ValueError", "insert_shell: faces holds no face"),
            ("insert_shell([], FACES)", "ValueError",
             "insert_shell: points holds 0 points, fewer than the 1 needed"),
            ("insert_shell([(0, 0)], [[0, 0, 0]])", "ValueError",
             "insert_shell: points[0] must be a sequence of 3 numbers (x, y, z), got (0, 0)"),
            ("insert_shell([(0, 0, 'z')], [[0, 0, 0]])", "TypeError",
             "insert_shell: points[0] must hold numbers, got str"),
            ("insert_shell(POINTS.astype(complex), FACES)", "TypeError",
             "insert_shell: points must hold numbers (float32, float64 or integers)"),
            ("insert_shell(POINTS, FACES, segment=lumo.hoops.insert_polyline(POINTS))",
             "ValueError", 'insert_shell: argument "segment"'),
            ("insert_shell(POINTS, FACES, colors=POINTS[:3])", "ValueError",
             "insert_shell: colors holds 3 colours for the 4 points (one per point)"),
            ("insert_shell(POINTS, FACES, colors=POINTS * 2)", "ValueError",
             "insert_shell: colors[1] holds 2.0, which is not a level from 0 to 1"),
            ("insert_shell(POINTS, FACES, colors=-POINTS)", "ValueError",
             "insert_shell: colors[1] holds -1.0, which is not a level from 0 to 1"),
            ("insert_shell(POINTS, FACES, colors=np.where(POINTS == 1, np.nan, POINTS))",
             "ValueError", "insert_shell: colors[1] holds nan, which is not a finite number"),
            ("insert_shell(POINTS, FACES, colors='red')", "TypeError",
             "insert_shell: colors must be an (n, 3) array or a sequence"),
            ("insert_polyline(POINTS[:1])", "ValueError",
             "insert_polyline: points holds 1 point, fewer than the 2 needed"),
            ("insert_markers('abc')", "TypeError",
             "insert_markers: points must be an (n, 3) array or a sequence of (x, y, z), got str"),
        ]
        process = run_code("""
            import json
            import numpy as np
            POINTS = np.array(%r, dtype=np.float64)
            FACES = np.array([[0, 1, 2], [0, 2, 3]])
            before = len(lumo.render_ids())
            results = []
            for call, _, _ in %r:
                try:
                    eval("lumo.hoops." + call)
                    results.append(["no error", ""])
                except Exception as error:
                    results.append([type(error).__name__, str(error)])
            print(json.dumps([results, len(lumo.render_ids()) - before]))
            """ % (SQUARE, cases))
        results, added = results_of(process)
        for (call, kind, message), (got_kind, got_message) in zip(cases, results):
            with self.subTest(call=call):
                self.assertEqual(got_kind, kind, got_message)
                self.assertIn(message, got_message)
                self.assertTrue(got_message.startswith("lumo.hoops.insert_"), got_message)
        self.assertEqual(added, 1)  # the polyline inserted as the would-be segment


if __name__ == "__main__":
    unittest.main()
