"""Pictures for a long time, run inside lumo-script: 10,000 in one process, whose memory must
stay flat once the first pictures have warmed it up, then 1,000 in forked and 1,000 in spawned
children (pools of four, a new child every ten pictures, so that many children make their own
graphics context after their parent has made pictures).

Usage: lumo-script bench/picture_soak.py [PICTURES]
Prints one JSON object: the resident set size (MB) after each step of the long run, and for each
start method the pictures made and the children's resident set sizes.
"""

import json
import multiprocessing
import os
import statistics
import sys
import tempfile

PICTURES = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
CHILD_PICTURES = PICTURES // 10
SIZE = (64, 48)


def resident_mb():
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("no VmRSS in /proc/self/status")


def picture(path):
    lumo.snapshot(path, *SIZE)  # noqa: F821 (a built-in name of the bench)
    return os.getpid(), resident_mb()


def in_children(method, folder):
    context = multiprocessing.get_context(method)
    paths = [os.path.join(folder, f"{method}-{i % 8}.png") for i in range(CHILD_PICTURES)]
    with context.Pool(4, maxtasksperchild=10) as pool:
        results = pool.map(picture, paths, chunksize=1)
    last = {}
    for pid, rss in results:
        last[pid] = rss  # each child's size after its last picture
    sizes = sorted(last.values())
    return {"pictures": len(results), "children": len(sizes),
            "median_mb": statistics.median(sizes), "max_mb": sizes[-1]}


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "soak.png")
        steps = {}
        for i in range(1, PICTURES + 1):
            picture(path)
            if i in (10, PICTURES // 10, PICTURES // 2, PICTURES):
                steps[i] = resident_mb()
        children = {method: in_children(method, folder) for method in ("fork", "spawn")}
    print(json.dumps({"pictures": PICTURES, "size": SIZE, "rss_mb": steps, **children}))


if __name__ == "__main__":
    main()
