"""Command round trips from Python, run inside lumo-script, against the floor of a pybind11
call of a C++ function that takes one int and does nothing, imported into the same process.

Usage: lumo-script bench/python_round_trips.py FLOOR_MODULE_DIR
Prints one JSON object: nanoseconds per call of each, the median of several interleaved rounds,
the median ratio of each command to the floor within a round, and the interpreter's version.
"""

import json
import platform
import statistics
import sys
import time

sys.path.insert(0, sys.argv[1])
import lumo_bench_floor  # noqa: E402

ROUNDS = 15
CALLS = 20000


def time_calls(call, argument):
    start = time.perf_counter_ns()
    if argument is None:
        for _ in range(CALLS):
            call()
    else:
        for _ in range(CALLS):
            call(argument)
    return (time.perf_counter_ns() - start) / CALLS


def interleaved_medians(paths):
    """Nanoseconds per call of each path: every round times each path once, in turn, so that
    a change of the machine's load hits all paths of a round alike; the median over rounds of
    each path, and of each path's ratio to the first (the floor) within its round."""
    rounds = {name: [] for name in paths}
    ratios = {name: [] for name in paths}
    for _ in range(ROUNDS):
        times = {name: time_calls(call, argument) for name, (call, argument) in paths.items()}
        floor = next(iter(times.values()))
        for name, value in times.items():
            rounds[name].append(value)
            ratios[name].append(value / floor)
    return ({name: statistics.median(values) for name, values in rounds.items()},
            {name: statistics.median(values) for name, values in ratios.items()})


def empty(_):
    pass


# The calls must do what they say before they are timed.
assert Hoops.SetLineWidth(3) is True  # noqa: F821 (bound by the bench)
assert isinstance(Hoops.Version(), str) and Hoops.Version()  # noqa: F821
assert lumo_bench_floor.noop(3) is None

medians, ratios = interleaved_medians({
    "python_floor_noop_ns": (lumo_bench_floor.noop, 3),
    "python_SetLineWidth_ns": (Hoops.SetLineWidth, 3),  # noqa: F821
    "python_Version_ns": (Hoops.Version, None),  # noqa: F821
    "python_loop_ns": (empty, 3),
})
figures = dict(medians)
figures["python_SetLineWidth_to_floor"] = ratios["python_SetLineWidth_ns"]
figures["python_Version_to_floor"] = ratios["python_Version_ns"]
# The interpreter embedded in lumo-script, which took these figures (not the one that runs the
# report).
figures["python_version"] = f"{platform.python_implementation()} {platform.python_version()}"
print(json.dumps(figures))
