"""Command round trips from Python, run inside lumo-script, against the floor of a pybind11
call of a C++ function that takes one int and does nothing, imported into the same process;
and Hoops.SetLineWidth(3) against the least such a call can cost: a METH_FASTCALL no-op of the
C API plus the command's direct HC_ sequence, timed in C++ in the same process and round.

Usage: lumo-script bench/python_round_trips.py FLOOR_MODULE_DIR
Prints one JSON object: nanoseconds per call of each, the median of several interleaved rounds,
the median ratio of each command to the floor within a round, and the interpreter's version.
"""

import collections
import json
import platform
import random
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


def interleaved_medians(paths, extra):
    """Nanoseconds per call of each path: every round times each path once, in an order drawn
    anew each round, so that a change of the machine's load, or a path's place in the round,
    hits all paths alike; the median over rounds of each path, and of each path's ratio to the
    first (the floor) within its round. `extra` adds figures of its own to each round."""
    rounds = collections.defaultdict(list)
    ratios = collections.defaultdict(list)
    floor_name = next(iter(paths))
    order = list(paths)
    shuffle = random.Random(23)
    for _ in range(ROUNDS):
        shuffle.shuffle(order)
        times = {name: time_calls(*paths[name]) for name in order}
        times.update(extra(times))
        for name, value in times.items():
            rounds[name].append(value)
            ratios[name].append(value / times[floor_name])
    return ({name: statistics.median(values) for name, values in rounds.items()},
            {name: statistics.median(values) for name, values in ratios.items()})


def empty(_):
    pass


# The calls must do what they say before they are timed.
assert Hoops.SetLineWidth(3) is True  # noqa: F821 (bound by the bench)
assert isinstance(Hoops.Version(), str) and Hoops.Version()  # noqa: F821
assert lumo_bench_floor.noop(3) is None
assert lumo_bench_floor.fastcall_noop(3) is None
PICTURE = lumo.picture_key()  # noqa: F821 (bound by the bench)
assert lumo_bench_floor.fastcall_direct_once(PICTURE) is True


def call_floor(times):
    """The direct HC_ sequence of this round, and with the C-API no-op the floor of
    Hoops.SetLineWidth(3); the ratio is taken within the round."""
    direct = lumo_bench_floor.direct_sequence_ns(PICTURE, CALLS)
    floor = times["python_fastcall_noop_ns"] + direct
    return {"direct_sequence_ns": direct, "python_call_floor_ns": floor,
            "python_SetLineWidth_to_call_floor": times["python_SetLineWidth_ns"] / floor,
            "python_direct_once_to_call_floor": times["python_fastcall_direct_once_ns"] / floor,
            "python_SetLineWidth_to_direct_once":
                times["python_SetLineWidth_ns"] / times["python_fastcall_direct_once_ns"]}


medians, ratios = interleaved_medians({
    "python_floor_noop_ns": (lumo_bench_floor.noop, 3),
    "python_SetLineWidth_ns": (Hoops.SetLineWidth, 3),  # noqa: F821
    "python_Version_ns": (Hoops.Version, None),  # noqa: F821
    "python_loop_ns": (empty, 3),
    "python_fastcall_noop_ns": (lumo_bench_floor.fastcall_noop, 3),
    "python_fastcall_direct_once_ns": (lumo_bench_floor.fastcall_direct_once, PICTURE),
}, call_floor)
figures = dict(medians)
figures["python_SetLineWidth_to_floor"] = ratios["python_SetLineWidth_ns"]
figures["python_Version_to_floor"] = ratios["python_Version_ns"]
figures["python_SetLineWidth_to_call_floor"] = medians["python_SetLineWidth_to_call_floor"]
figures["python_direct_once_to_call_floor"] = medians["python_direct_once_to_call_floor"]
figures["python_SetLineWidth_to_direct_once"] = medians["python_SetLineWidth_to_direct_once"]
# The interpreter embedded in lumo-script, which took these figures (not the one that runs the
# report).
figures["python_version"] = f"{platform.python_implementation()} {platform.python_version()}"
print(json.dumps(figures))
