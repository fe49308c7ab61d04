"""Many short lumo-script processes whose script changes os.environ as it starts, while the
renderer's warm-up thread starts the graphics driver (which reads the environment): a process
that dies of a signal or fails is a race between the two. Run by Debian's python3.

Usage: /usr/bin/python3 bench/environment_soak.py LUMO_SCRIPT [RUNS] [PARALLEL]
Prints the failures as they happen, then one JSON object: the runs, the failures by exit status
and the environment the runs had (the shader cache off: the driver starts slowest, so reads
the environment for longest).
"""

import collections
import concurrent.futures
import json
import os
import subprocess
import sys

# Enough new variables that the array of variables is replaced several times.
SCRIPT = """
import os
for i in range(64):
    os.environ[f"LUMO_SOAK_{i}"] = "x" * i
for i in range(0, 64, 2):
    del os.environ[f"LUMO_SOAK_{i}"]
"""


def main():
    script = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    parallel = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    env = dict(os.environ, LUMO_RENDER_WARM_UP="on", MESA_SHADER_CACHE_DISABLE="true")
    env.pop("LP_NUM_THREADS", None)

    def run(_):
        done = subprocess.run([script, "-c", SCRIPT], env=env, capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stderr

    failures = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(parallel) as pool:
        for status, stderr in pool.map(run, range(runs)):
            if status != 0:
                failures[status] += 1
                print(f"exit status {status}: {stderr.strip()[-300:]}", file=sys.stderr)
    print(json.dumps({"runs": runs, "failures": sum(failures.values()),
                      "by_status": dict(failures),
                      "environment": {"LUMO_RENDER_WARM_UP": "on",
                                      "MESA_SHADER_CACHE_DISABLE": "true"}}))


if __name__ == "__main__":
    main()
