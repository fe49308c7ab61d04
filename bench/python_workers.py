"""Pictures per second of a folder of scenes over a multiprocessing pool of 1, 2, 4 and 8
worker processes (spawned, each importing lumo and so starting its own session), in python3.

Usage: python3 bench/python_workers.py SCENE_FOLDER   (with the package on PYTHONPATH)
Prints one JSON object: the pictures, the cores this process may use, and for each worker
count the pictures per second (the best of a few runs: the machine may be shared) and the
speed-up over one worker.
"""

import glob
import json
import multiprocessing
import os
import sys
import time

import lumo

COPIES = 32  # each scene of the folder this many times
SIZE = (800, 600)
RUNS = 3


def picture(path):
    lumo.load_scene(path)
    lumo.set_camera(position=(30, -40, 25), target=(0, 0, 2), up=(0, 0, 1), field=(28, 21))
    return len(lumo.view(*SIZE)._repr_png_())


def warm(_):
    # The first picture of a process builds its graphics context and shaders; the pool is
    # timed once every worker has made one.
    return picture(PATHS[0])


PATHS = sorted(glob.glob(os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "*.hmf")))


def pictures_per_second(workers, paths):
    best = 0.0
    with multiprocessing.get_context("spawn").Pool(workers) as pool:
        pool.map(warm, range(workers), chunksize=1)
        for _ in range(RUNS):
            start = time.perf_counter()
            pool.map(picture, paths, chunksize=1)
            best = max(best, len(paths) / (time.perf_counter() - start))
    return best


if __name__ == "__main__":
    paths = PATHS * COPIES
    figures = {str(workers): pictures_per_second(workers, paths) for workers in (1, 2, 4, 8)}
    print(json.dumps({
        "pictures": len(paths), "size": list(SIZE), "cores": len(os.sched_getaffinity(0)),
        "pictures_per_second": figures,
        "speedup": {workers: value / figures["1"] for workers, value in figures.items()},
    }))
