"""A shell of 1M points from numpy through lumo.hoops.insert_shell, against the floor of
copying and checking the same arrays in C++ (lumo_bench_floor.copy_and_check), in python3
importing lumo.

Usage: python3 bench/python_geometry.py FLOOR_MODULE_DIR   (with the package on PYTHONPATH)
Prints one JSON object: the medians over interleaved rounds of each path's milliseconds, of
the ratio to the floor within a round, and the time of a picture of the shell.
"""

import json
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, sys.argv[1])
import lumo  # noqa: E402
import lumo_bench_floor  # noqa: E402

ROUNDS = 7
SIDE = 1000  # SIDE * SIDE points, a height field of 2 (SIDE - 1)^2 triangles


def height_field():
    u, v = np.meshgrid(np.linspace(0.0, 1.0, SIDE), np.linspace(0.0, 1.0, SIDE))
    points = np.stack([u.ravel(), v.ravel(), 0.1 * np.sin(6 * u.ravel()) * np.cos(6 * v.ravel())],
                      axis=1)
    corner = (np.arange(SIDE - 1)[:, None] * SIDE + np.arange(SIDE - 1)[None, :]).ravel()
    faces = np.concatenate([np.stack([corner, corner + 1, corner + SIDE], axis=1),
                            np.stack([corner + 1, corner + SIDE + 1, corner + SIDE], axis=1)])
    return np.ascontiguousarray(points), np.ascontiguousarray(faces.astype(np.int64))


def timed_ms(call):
    start = time.perf_counter_ns()
    call()
    return (time.perf_counter_ns() - start) / 1e6


points, faces = height_field()
times = {"floor_ms": [], "insert_shell_ms": []}
ratios = []
for _ in range(ROUNDS):
    floor = timed_ms(lambda: lumo_bench_floor.copy_and_check(points, faces))
    keys = []
    inserted = timed_ms(lambda: keys.append(lumo.hoops.insert_shell(points, faces)))
    # Each round's shell is deleted after it is timed, so that the scene stays alike.
    lumo.hoops.delete_by_key(keys[0])
    times["floor_ms"].append(floor)
    times["insert_shell_ms"].append(inserted)
    ratios.append(inserted / floor)

lumo.hoops.insert_shell(points, faces)
lumo.set_camera(position=(0.5, -1.2, 1.2), target=(0.5, 0.5, 0.0), up=(0.0, 0.0, 1.0),
                field=(1.6, 1.2))
picture_ms = timed_ms(lambda: lumo.snapshot("/dev/null", 800, 600))

print(json.dumps({
    "points": int(points.shape[0]), "faces": int(faces.shape[0]),
    **{name: statistics.median(values) for name, values in times.items()},
    "insert_shell_to_floor": statistics.median(ratios),
    "picture_ms": picture_ms,
}))
