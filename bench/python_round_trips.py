"""Command round trips from Python, run inside lumo-script, against the floor of a pybind11
call of a C++ function that takes one int and does nothing, imported into the same process.

Usage: lumo-script bench/python_round_trips.py FLOOR_MODULE_DIR
Prints one JSON object: nanoseconds per call of each, the median of several rounds, and the
interpreter's version.
"""

import json
import platform
import statistics
import sys
import time

sys.path.insert(0, sys.argv[1])
import lumo_bench_floor  # noqa: E402

ROUNDS = 7
CALLS = 20000


def nanoseconds_per_call(call, argument):
    rounds = []
    for _ in range(ROUNDS):
        start = time.perf_counter_ns()
        if argument is None:
            for _ in range(CALLS):
                call()
        else:
            for _ in range(CALLS):
                call(argument)
        rounds.append((time.perf_counter_ns() - start) / CALLS)
    return statistics.median(rounds)


def empty(_):
    pass


# The calls must do what they say before they are timed.
assert Hoops.SetLineWidth(3) is True  # noqa: F821 (bound by the bench)
assert isinstance(Hoops.Version(), str) and Hoops.Version()  # noqa: F821
assert lumo_bench_floor.noop(3) is None

figures = {
    "python_SetLineWidth_ns": nanoseconds_per_call(Hoops.SetLineWidth, 3),  # noqa: F821
    "python_Version_ns": nanoseconds_per_call(Hoops.Version, None),  # noqa: F821
    "python_floor_noop_ns": nanoseconds_per_call(lumo_bench_floor.noop, 3),
    "python_loop_ns": nanoseconds_per_call(empty, 3),
    # The interpreter embedded in lumo-script, which took these figures (not the one that
    # runs the report).
    "python_version": f"{platform.python_implementation()} {platform.python_version()}",
}
print(json.dumps(figures))
