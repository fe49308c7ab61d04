#!/usr/bin/env python3
"""Runs the benchmarks of a build tree once and prints each figure with the ratio that
matters: what a path costs against the floor it is measured against.

Usage: bench/report.py BUILD_DIR [--json FILE]
"""

import argparse
import json
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# Every measured process runs on one core, the same for all, so that the figures of one run
# compare with each other: on a shared or virtual machine some cores run a loop at half the
# speed of others, and a process that lands on one of them would halve its figures.
CORE = max(os.sched_getaffinity(0))


# The scene benchmarks run on a few cores, the same ones each time: the metafile writer formats
# large point lists on up to four threads.
SCENE_CORES = set(sorted(os.sched_getaffinity(0))[-4:])
SCENE_BENCHMARKS = ("BM_(Save|Load|WriteFloor|WriteSyncFloor|ReplaceSyncFloor|ReadParseFloor|InsertMarkers|"
                    "DeleteMarkers|DeleteSegmentTree|LoadFlatSegments)/")


def on_one_core():
    os.sched_setaffinity(0, {CORE})


# The picture figures are measured on every core too: Mesa's llvmpipe starts one rasteriser
# thread per core of the process's CPU mask (none on one core), so no LP_NUM_THREADS is set.
ALL_CORES = set(os.sched_getaffinity(0))


def on_all_cores():
    os.sched_setaffinity(0, ALL_CORES)


def on_scene_cores():
    os.sched_setaffinity(0, SCENE_CORES)


def medians(runs):
    """Each figure's median over runs (dicts of the same keys); the upper one of an even
    count."""
    return {key: sorted(run[key] for run in runs)[len(runs) // 2] for key in runs[0]}


def benchmark_name(run_name):
    """BM_Load/1000000 for BM_Load/1000000/real_time: the arguments stay, the options go."""
    parts = run_name.split("/")
    return "/".join(p for p in parts
                    if not p.startswith(("real_time", "iterations:", "min_time:", "repeats:")))


def run_google_benchmark(binary, selection, pin=on_one_core):
    """Each benchmark's median over five repetitions, the repetitions of all the selected
    benchmarks run in a random order: the machine may be shared, a median is what a single
    noisy repetition moves least, and interleaving lets a change of load fall on a path and its
    floor alike."""
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_min_time=0.2",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
         "--benchmark_enable_random_interleaving=true",
         f"--benchmark_filter={selection}"],
        check=True, capture_output=True, text=True, preexec_fn=pin).stdout
    data = json.loads(out)
    figures = {}
    for entry in data["benchmarks"]:
        name = benchmark_name(entry.get("run_name", entry["name"]))
        if entry.get("error_occurred"):
            raise SystemExit(f"benchmark {name} failed: {entry.get('error_message')}")
        if entry.get("aggregate_name") != "median":
            continue
        figures[name] = {
            "ns": entry["real_time"] * TO_NS[entry["time_unit"]],
            "bytes_per_second": entry.get("bytes_per_second"),
            "file_bytes": entry.get("file_bytes"),
            "allocs": entry.get("allocs"),
            **{key: entry[key] for key in ("peak_heap_bytes", "scene_heap_bytes", "per_item_ns")
               if key in entry},
        }
    return data["context"], figures


def run_python_round_trips(build):
    script = os.path.join(HERE, "python_round_trips.py")
    out = subprocess.run(
        [os.path.join(build, "bin", "lumo-script"), script, os.path.join(build, "lib")],
        check=True, capture_output=True, text=True, preexec_fn=on_one_core).stdout
    return json.loads(out.strip().splitlines()[-1])


def run_module_script(build, script, *args, pin=on_one_core, **env_vars):
    """A script of bench/ run by Debian's python3 importing lumo from the build tree; its last
    line of output is one JSON object. None when the build has no extension module."""
    package = os.path.join(build, "python")
    if not os.path.isdir(os.path.join(package, "lumo")):
        return None
    env = dict(os.environ, PYTHONPATH=package, MESA_SHADER_CACHE_DISABLE="true", **env_vars)
    out = subprocess.run(["/usr/bin/python3", os.path.join(HERE, script), *args], check=True,
                         capture_output=True, text=True, env=env, preexec_fn=pin).stdout
    return json.loads(out.strip().splitlines()[-1])


def run_picture_bench(build, processes=3, pin=on_one_core):
    """Each figure's median over a few processes of the renderer and of the floor program,
    taking turns: the first picture happens once in each. Mesa's shader cache is off, so every
    first picture compiles its shaders."""
    binary = os.path.join(build, "bin", "lumo_picture_bench")
    if not os.path.exists(binary):
        return None
    env = dict(os.environ, MESA_SHADER_CACHE_DISABLE="true")
    runs = {"ours": [], "floor": []}
    with tempfile.TemporaryDirectory(prefix="lumo-picture-bench-") as folder:
        env["LUMO_BENCH_FOLDER"] = folder
        for _ in range(processes):
            for mode, args in (("ours", []), ("floor", ["floor"])):
                out = subprocess.run([binary, *args], check=True, capture_output=True,
                                     text=True, env=env, preexec_fn=pin).stdout
                runs[mode].append(json.loads(out.strip().splitlines()[-1]))
    figures = medians(runs["ours"])
    figures.update({"floor_" + key: value for key, value in medians(runs["floor"]).items()})
    return figures


VTK_ENGINE = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb"
# A height field of about 100,000 and one of 1,000,000 triangles, and the engine model.
VTK_SCENES = (("100k", "100k triangles"), ("1m", "1M triangles"), ("engine", "engine"))


def vtk_missing():
    """Why VTK cannot be run here, or None: Debian's python3-vtk9 in /usr/bin/python3, and
    Xvfb, since VTK 9.1 from Debian renders offscreen through GLX, which needs an X server."""
    probe = subprocess.run(["/usr/bin/python3", "-c",
                            "import vtkmodules.vtkRenderingOpenGL2, vtkmodules.vtkIOPLY"],
                           capture_output=True)
    if probe.returncode != 0:
        return "python3-vtk9 is not installed (scripts/install-deps bench installs it)"
    if shutil.which("Xvfb") is None:
        return "Xvfb is not installed (package xvfb), and VTK renders through GLX"
    return None


class Xvfb:
    """A virtual X server for VTK's GLX window, on a display number it picks, ended on exit.
    llvmpipe renders in the client's process (direct rendering), so the server idles."""

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            self.server.kill()
            self.server.wait()
            raise VtkFailed("Xvfb did not start, and VTK renders through GLX")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()


def run_vtk_comparison(build, rounds=5):
    """The meshes pictured by our renderer (lumo-script, lumo.import_model, lumo.picture) and by
    VTK (Debian's python3, vtkPLYReader, an offscreen window), processes taking turns, on one
    core and on every core; each figure the median over the rounds, each ratio the median of
    the rounds' ratios (a round's two processes ran one after the other, so a change of load
    falls on both). A string (why it was skipped) where VTK or its display is missing."""
    if not os.path.exists(os.path.join(build, "bin", "lumo_picture_bench")):
        return None
    missing = vtk_missing()
    if missing:
        return missing
    script = os.path.join(HERE, "against_vtk.py")
    lumo_script = os.path.join(build, "bin", "lumo-script")
    env = dict(os.environ, MESA_SHADER_CACHE_DISABLE="true")
    figures = {}
    try:
        with tempfile.TemporaryDirectory(prefix="lumo-vtk-bench-") as folder, Xvfb() as server:
            compare_with_vtk(folder, server, lumo_script, script, env, rounds, figures)
    except VtkFailed as failure:
        return str(failure)
    return figures


class VtkFailed(Exception):
    """VTK's side could not picture (no display, no GLX): the comparison is skipped with why."""


def picture_side(command, scene, env, pin):
    """One process of one side on one mesh: its figures, with the time from its start to its
    first picture by the wall clock taken just before it started."""
    started = time.time()
    done = subprocess.run([*command, scene["mesh"], scene["camera"]], capture_output=True,
                          text=True, env=env, preexec_fn=pin)
    if done.returncode != 0:
        # VTK colours its log lines; the last line with words says why.
        lines = [line.strip() for line in re.sub(r"\x1b\[[0-9;]*m", "", done.stderr).splitlines()]
        why = ([line for line in lines if line] or [f"exit status {done.returncode}"])[-1]
        raise subprocess.CalledProcessError(done.returncode, command, done.stdout, why)
    run = json.loads(done.stdout.strip().splitlines()[-1])
    run["from_start_ms"] = (run.pop("first_done_epoch") - started) * 1e3
    return run


def compare_with_vtk(folder, server, lumo_script, script, env, rounds, figures):
    out = subprocess.run([lumo_script, script, "prepare", folder, VTK_ENGINE], check=True,
                         capture_output=True, text=True, env=env).stdout
    scenes = json.loads(out.strip().splitlines()[-1])
    env = dict(env, DISPLAY=server.display)
    ours_command = [lumo_script, script, "ours"]
    vtk_command = ["/usr/bin/python3", script, "vtk"]
    for cores, pin in (("one", on_one_core), ("all", on_all_cores)):
        for name, scene in scenes.items():
            runs = {"ours": [], "vtk": []}
            for _ in range(rounds):
                runs["ours"].append(picture_side(ours_command, scene, env, pin))
                try:
                    runs["vtk"].append(picture_side(vtk_command, scene, env, pin))
                except subprocess.CalledProcessError as failure:
                    raise VtkFailed(f"VTK could not picture {scene['mesh']}: "
                                    f"{failure.stderr}") from failure
            found = {side: {key: statistics.median(run[key] for run in got) for key in got[0]}
                     for side, got in runs.items()}
            for key in ("from_start_ms", "first_ms", "later_ms", "unchanged_ms"):
                found["ratio_" + key] = statistics.median(
                    ours[key] / theirs[key] for ours, theirs in zip(runs["ours"], runs["vtk"]))
            found["triangles"] = scene["triangles"]
            figures[f"{cores}/{name}"] = found


def run_first_picture_bench(build, rounds=5):
    """The first picture of a process, each figure the median over `rounds` processes, the
    runs of a round in a new random order: the floor program's first picture (`lumo_picture_bench
    floor first`) against the first picture of a lumo-script script (bench/first_picture.py)
    without the renderer's warm-up (LUMO_RENDER_WARM_UP=off: as before it) and with it, each on
    one core and on all, with Mesa's shader cache off (every process compiles everything) and
    with it on and warm (a cache folder of the run's own, filled by one run of each first).
    Each run gives the picture's own time and the time from the process's start to its end."""
    binary = os.path.join(build, "bin", "lumo_picture_bench")
    script = os.path.join(build, "bin", "lumo-script")
    if not (os.path.exists(binary) and os.path.exists(script)):
        return None
    everywhere = os.sched_getaffinity(0)
    runs = {"floor": [binary, "floor", "first"],
            "before": [script, os.path.join(HERE, "first_picture.py")],
            "after": [script, os.path.join(HERE, "first_picture.py")]}
    figures = {"rounds": rounds, "all_cores": len(everywhere)}
    with tempfile.TemporaryDirectory(prefix="lumo-first-picture-") as cache:
        for caching in ("cold", "warm"):
            env = dict(os.environ)
            env.pop("LP_NUM_THREADS", None)
            if caching == "cold":
                env["MESA_SHADER_CACHE_DISABLE"] = "true"
            else:
                env.pop("MESA_SHADER_CACHE_DISABLE", None)
                env["MESA_SHADER_CACHE_DIR"] = cache
            def run(name, cores):
                pin = on_one_core if cores == "one" else (lambda: os.sched_setaffinity(0, everywhere))
                warm_up = "off" if name == "before" else "on"
                started = time.monotonic()
                out = subprocess.run(runs[name], check=True, capture_output=True, text=True,
                                     env=dict(env, LUMO_RENDER_WARM_UP=warm_up),
                                     preexec_fn=pin).stdout
                found = json.loads(out.strip().splitlines()[-1])
                done_at = found.get("first_done_at", found.get("done_at"))
                return found["first_ms"], (done_at - started) * 1e3
            if caching == "warm":
                for name in runs:
                    run(name, "all")
            measured = {}
            for _ in range(rounds):
                order = [(name, cores) for name in runs for cores in ("one", "all")]
                random.shuffle(order)
                for name, cores in order:
                    measured.setdefault((name, cores), []).append(run(name, cores))
            for (name, cores), found in measured.items():
                for index, figure in enumerate(("ms", "from_start_ms")):
                    values = sorted(run[index] for run in found)
                    figures[f"{caching}_{name}_{cores}_{figure}"] = values[len(values) // 2]
            # What a process that takes no picture pays: a script of `pass` and --version,
            # from start to exit, with the warm-up off and on (--version never starts it).
            measured = {}
            for _ in range(rounds):
                order = [(args, warm_up, cores) for args in (("-c", "pass"), ("--version",))
                         for warm_up in ("off", "on") for cores in ("one", "all")]
                random.shuffle(order)
                for args, warm_up, cores in order:
                    pin = on_one_core if cores == "one" else \
                        (lambda: os.sched_setaffinity(0, everywhere))
                    started = time.monotonic()
                    subprocess.run([script, *args], check=True, capture_output=True,
                                   env=dict(env, LUMO_RENDER_WARM_UP=warm_up), preexec_fn=pin)
                    key = f"{caching}_no_picture_{args[-1].strip('-')}_{warm_up}_{cores}_ms"
                    measured.setdefault(key, []).append((time.monotonic() - started) * 1e3)
            for key, values in measured.items():
                figures[key] = sorted(values)[len(values) // 2]
    return figures


def report_first_picture(say, first):
    """Prints the figures of run_first_picture_bench."""
    say()
    say(f"The first picture of a process at 800x600, the median of {first['rounds']} "
        "processes of each kind taking turns: the floor")
    say("program's first picture (context, programs, upload, draw, read back) against a "
        "lumo-script script's first")
    say("picture (rendered and read back) without the warm-up thread (before) and with it "
        "(after); each as the")
    say("picture's own time and from the process's start (the floor's start is a C++ "
        "program's, ours lumo-script's")
    say(f"with its interpreter and plug-ins); on one core and on all "
        f"{first['all_cores']} (target: x 1.2 the floor):")
    for caching, label in (("cold", "Mesa's shader cache off"),
                           ("warm", "Mesa's shader cache on and warm")):
        say(f"  {label}:")
        for cores in ("one", "all"):
            floor = first[f"{caching}_floor_{cores}_ms"]
            floor_start = first[f"{caching}_floor_{cores}_from_start_ms"]
            say(f"    {cores} core{'s' if cores == 'all' else ' '}: floor "
                f"{floor:7.1f} ms (from start {floor_start:7.1f} ms)")
            for name in ("before", "after"):
                value = first[f"{caching}_{name}_{cores}_ms"]
                start = first[f"{caching}_{name}_{cores}_from_start_ms"]
                say(f"      {name:<7} {value:7.1f} ms  x{value / floor:5.2f} the floor"
                    f"   from start {start:7.1f} ms  x{start / floor_start:5.2f}")
        say("    a process that takes no picture, from start to exit, warm-up off / on:")
        for what, text in (("pass", "lumo-script -c pass"),
                           ("version", "lumo-script --version")):
            for cores in ("one", "all"):
                off = first[f"{caching}_no_picture_{what}_off_{cores}_ms"]
                on = first[f"{caching}_no_picture_{what}_on_{cores}_ms"]
                say(f"      {text:<22} {cores} core{'s' if cores == 'all' else ' '}: "
                    f"{off:7.1f} ms / {on:7.1f} ms  x{on / off:5.2f}")


def run_kept_scene_bench(build, processes=3):
    """A second picture of an unchanged million-point scene (the same camera) and one after a
    camera change against its first, and the memory a first picture adds per point
    (polylines, a grid shell; one and two million points, each a process of its own), on one
    core and on every core the bench may use: each figure the median over a few processes."""
    binary = os.path.join(build, "bin", "lumo_picture_bench")
    if not os.path.exists(binary):
        return None
    figures = {}
    for cores, pin in (("one", on_one_core), ("all", None)):
        figures[cores] = {
            "kept": medians([run_picture_process(binary, ["kept"], pin)
                             for _ in range(processes)]),
            **{f"{kind}_{millions}": medians([run_picture_memory(binary, kind, millions, pin)
                                              for _ in range(processes)])
               for kind in ("polylines", "shell") for millions in (1, 2)},
        }
    return figures


def run_picture_process(binary, args, pin):
    """One process of lumo_picture_bench (Mesa's shader cache off): its JSON line."""
    env = dict(os.environ, MESA_SHADER_CACHE_DISABLE="true")
    out = subprocess.run([binary, *args], check=True, capture_output=True, text=True, env=env,
                         preexec_fn=pin).stdout
    return json.loads(out.strip().splitlines()[-1])


def run_picture_memory(binary, kind, millions, pin):
    """What a first picture of `millions` million points ("polylines" or "shell") adds to the
    resident memory, at its peak and kept, in one process (pinned by `pin`, None: every
    core)."""
    return run_picture_process(binary, ["memory", kind, str(millions)], pin)


def run_picture_soak(build):
    """10,000 pictures in one process and 1,000 each in forked and spawned children, with the
    resident set sizes (bench/picture_soak.py); on the scene cores, as the children run side by
    side."""
    if not os.path.exists(os.path.join(build, "bin", "lumo_picture_bench")):
        return None
    env = dict(os.environ, MESA_SHADER_CACHE_DISABLE="true")
    out = subprocess.run(
        [os.path.join(build, "bin", "lumo-script"), os.path.join(HERE, "picture_soak.py")],
        check=True, capture_output=True, text=True, env=env, preexec_fn=on_scene_cores).stdout
    return json.loads(out.strip().splitlines()[-1])


def run_model_bench(build, rounds=3):
    """Imports against each library alone: each run a process of its own, the two alternating,
    so that the machine's load falls on both; the median time and each run's peak memory (as
    the kernel counts it for that process) per mode. The meshing uses every core."""
    binary = os.path.join(build, "bin", "lumo_model_bench")
    if not os.path.exists(binary):
        return None
    figures = {}
    with tempfile.TemporaryDirectory(prefix="lumo-model-bench-") as folder:
        subprocess.run([binary, "prepare", folder], check=True)
        for kind, name in (("step", "assembly.step"), ("mesh", "mesh.stl")):
            path = os.path.join(folder, name)
            for _ in range(rounds):
                for mode in (f"{kind}-floor", f"{kind}-ours"):
                    child = subprocess.Popen([binary, mode, path], stdout=subprocess.PIPE,
                                             text=True)
                    out = child.stdout.read()
                    _, status, usage = os.wait4(child.pid, 0)
                    child.stdout.close()
                    child.returncode = status
                    if status != 0:
                        raise RuntimeError(f"{binary} {mode} failed")
                    run = json.loads(out.strip().splitlines()[-1])
                    run["peak_bytes"] = usage.ru_maxrss * 1024
                    figures.setdefault(mode, []).append(run)
            figures[f"{kind}_file_bytes"] = os.path.getsize(path)
    for mode, runs in list(figures.items()):
        if isinstance(runs, list):
            figures[mode] = medians(runs)
    return figures


def run_live_view_bench(build):
    """The live view's orbit frame against a bare snapshot, inside lumo-script; None where the
    bench has no renderer."""
    if not os.path.exists(os.path.join(build, "bin", "lumo_picture_bench")):
        return None
    env = dict(os.environ, MESA_SHADER_CACHE_DISABLE="true")
    out = subprocess.run(
        [os.path.join(build, "bin", "lumo-script"), os.path.join(HERE, "live_view.py")],
        check=True, capture_output=True, text=True, env=env, preexec_fn=on_one_core).stdout
    return json.loads(out.strip().splitlines()[-1])


def say_against_vtk(say, against_vtk):
    """The VTK comparison's table (run_vtk_comparison), or the line saying why it was skipped."""
    if isinstance(against_vtk, str):
        say()
        say(f"Against VTK: skipped, {against_vtk}.")
    elif against_vtk:
        say()
        say("Against VTK 9.1 (Debian's python3-vtk9): the same mesh file (PLY), camera, 800x600 "
            "and 4 samples, offscreen")
        say("on the same llvmpipe; ours lumo.import_model and lumo.picture in lumo-script, VTK "
            "vtkPLYReader and an")
        say("offscreen window on Xvfb (GLX) in /usr/bin/python3; processes taking turns, medians, "
            "each ratio the")
        say("median of the rounds' ratios (goal: later pictures at most x 0.80 VTK's, first "
            "pictures ahead); \"process")
        say("start to first\" is the interpreter, the imports, the mesh read and the first "
            "picture; \"later, camera")
        say("orbited\" turns the camera half a degree further about the mesh before each picture "
            "(both sides draw);")
        say("\"unchanged, ours kept\" leaves everything as it was (ours gives back the image it "
            "kept, VTK draws again):")
        for cores, heading in (("one", "one core"), ("all", f"all {len(ALL_CORES)} cores")):
            say(f"  {heading + ':':<40} {'ours':>8}    {'VTK':>8}    ours/VTK")
            for name, label in VTK_SCENES:
                found = against_vtk.get(f"{cores}/{name}")
                if not found:
                    continue
                ours, theirs = found["ours"], found["vtk"]
                for key, what in (("from_start_ms", "process start to first"),
                                  ("first_ms", "first picture"),
                                  ("later_ms", "later, camera orbited"),
                                  ("unchanged_ms", "unchanged, ours kept")):
                    say(f"    {label + ', ' + what:<38} {ours[key]:8.1f} ms {theirs[key]:8.1f} ms"
                        f"   x{found['ratio_' + key]:5.2f}")
        if "one/engine" not in against_vtk:
            say(f"  (no engine model: {VTK_ENGINE} is missing, package assimp-testmodels)")
        say("  (" + "; ".join(f"{label}: {against_vtk['one/' + name]['triangles']:,}"
                              for name, label in VTK_SCENES if "one/" + name in against_vtk) +
            "; rasteriser threads on all cores: ours " +
            ", ".join(f"{against_vtk['all/' + name]['ours']['rasteriser_threads']:.0f}"
                      for name, _ in VTK_SCENES if "all/" + name in against_vtk) + ", VTK " +
            ", ".join(f"{against_vtk['all/' + name]['vtk']['rasteriser_threads']:.0f}"
                      for name, _ in VTK_SCENES if "all/" + name in against_vtk) + ")")


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "(unknown)"


def ns(value):
    if value >= 1e6:
        return f"{value / 1e6:10.2f} ms"
    if value >= 1e3:
        return f"{value / 1e3:10.2f} us"
    return f"{value:10.1f} ns"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--json", help="also write every figure to this file")
    args = parser.parse_args()

    binary = os.path.join(args.build, "bin", "lumo_bench")
    # The plug-in benchmarks run in a process of their own: once the command benchmarks have
    # loaded the plug-in for good, opening it again would only count a reference.
    context, cpp = run_google_benchmark(binary, "-^(BM_Plugin|" + SCENE_BENCHMARKS + ")")
    cpp.update(run_google_benchmark(binary, "^BM_Plugin")[1])
    cpp.update(run_google_benchmark(binary, "^" + SCENE_BENCHMARKS, pin=on_scene_cores)[1])
    py = run_python_round_trips(args.build)
    pictures = run_picture_bench(args.build)
    pictures_all = run_picture_bench(args.build, pin=on_all_cores)
    against_vtk = run_vtk_comparison(args.build)
    first_picture = run_first_picture_bench(args.build)
    soak = run_picture_soak(args.build)
    kept = run_kept_scene_bench(args.build)
    models = run_model_bench(args.build)
    live = run_live_view_bench(args.build)
    geometry = run_module_script(args.build, "python_geometry.py", os.path.join(args.build, "lib"))
    # The workers spread over every core, one rasteriser thread each.
    workers = run_module_script(args.build, "python_workers.py",
                                os.path.join(HERE, "..", "examples", "scenes"), pin=None,
                                LP_NUM_THREADS="1")

    lines = []

    def say(text=""):
        lines.append(text)
        print(text)

    say(f"machine: {platform.machine()}, {os.cpu_count()} cores, measured on core {CORE} "
        f"({context.get('num_cpus')} seen by the benchmark library, "
        f"{context.get('mhz_per_cpu')} MHz), {py['python_version']} in lumo-script, "
        f"our code built {build_type(args.build)} (the benchmark "
        f"library reports itself as a {context.get('library_build_type')} build)")
    say()

    say("Command round trip from Python (lumo-script), against a pybind11 call of f(int) {}:")
    floor = py["python_floor_noop_ns"]
    say(f"  pybind11 floor noop(3)        {ns(floor)}")
    say(f"  empty Python call f(3)        {ns(py['python_loop_ns'])}")
    for key, label in (("python_SetLineWidth_ns", "Hoops.SetLineWidth(3)"),
                       ("python_Version_ns", "Hoops.Version()")):
        # The median of the ratios within each round: the machine's load moves less of it.
        ratio = py[key.replace("_ns", "_to_floor")]
        say(f"  {label:<29} {ns(py[key])}   x{ratio:7.2f} the floor")
    say("Against the least a command call can cost: a C-API no-op (METH_FASTCALL) plus the "
        "command's")
    say("direct HC_ sequence, timed in C++ in the same process and round (target: x 1.25):")
    say(f"  C-API no-op fastcall_noop(3)  {ns(py['python_fastcall_noop_ns'])}")
    say(f"  direct HC_ sequence           {ns(py['direct_sequence_ns'])}")
    say(f"  their sum                     {ns(py['python_call_floor_ns'])}")
    say(f"  Hoops.SetLineWidth(3)         {ns(py['python_SetLineWidth_ns'])}   "
        f"x{py['python_SetLineWidth_to_call_floor']:7.2f} the sum")
    say("  the same HC_ sequence once per C-API call (not a floor: what those calls cost when "
        "made")
    say("  from the interpreter's loop, as a command's are):")
    say(f"  fastcall_direct_once(picture) {ns(py['python_fastcall_direct_once_ns'])}   "
        f"x{py['python_direct_once_to_call_floor']:7.2f} the sum; Hoops.SetLineWidth(3) "
        f"x{py['python_SetLineWidth_to_direct_once']:5.2f} it")
    say()

    say("The same commands in C++, against calling what the command calls directly (its HC_ "
        "sequence;")
    say("for Version, which makes no HC_ call, the version text widened), with the heap "
        "allocations of one call:")
    for command, direct in (("SetLineWidth", "BM_SetLineWidth_DirectHC"),
                            ("Version", "BM_Version_Direct")):
        floor = cpp[direct]["ns"]
        say(f"  {command + ': direct':<50}{ns(floor)}   {cpp[direct]['allocs']:4.0f} allocs")
        for path, label in (("ByNameFresh", "run by name, fresh object (before)"),
                            ("ByName", "run by name, kept object"),
                            ("Prepared", "typed slot call (the binding's general)"),
                            ("Scalar", "one bool or int in one step (the binding's)"),
                            ("Typed", "typed path by name"),
                            ("TypedReused", "typed, object held")):
            if f"BM_{command}_{path}" not in cpp:
                continue  # Version takes no value: no one-step call
            figure = cpp[f"BM_{command}_{path}"]
            say(f"  {command + ': ' + label:<50}{ns(figure['ns'])}   {figure['allocs']:4.0f} "
                f"allocs   x{figure['ns'] / floor:6.2f} direct")
    say()

    say(f"Saving and loading scenes (on cores {sorted(SCENE_CORES)}), against writing the same "
        "bytes (and syncing them")
    say("with their folder; and written into a new file, synced, renamed over the old one and "
        "the folder synced,")
    say("as a durable save does) and against reading them and parsing every number with "
        "std::from_chars:")
    for points in (10000, 100000, 1000000, 4000000):
        save = cpp[f"BM_Save/{points}"]
        load = cpp[f"BM_Load/{points}"]
        write = cpp[f"BM_WriteFloor/{points}"]["ns"]
        synced = cpp[f"BM_WriteSyncFloor/{points}"]["ns"]
        replaced = cpp[f"BM_ReplaceSyncFloor/{points}"]["ns"]
        parse = cpp[f"BM_ReadParseFloor/{points}"]["ns"]
        say(f"  {points:>7} points, {save['file_bytes'] / 1e6:6.1f} MB:")
        say(f"    save {ns(save['ns'])}   x{save['ns'] / write:5.2f} writing, "
            f"x{save['ns'] / synced:5.2f} writing and syncing ({ns(synced).strip()}), "
            f"x{save['ns'] / replaced:5.2f} replacing and syncing ({ns(replaced).strip()}); "
            f"heap peak {save['peak_heap_bytes'] / 1e6:.1f} MB")
        say(f"    load {ns(load['ns'])}   x{load['ns'] / parse:5.2f} reading and parsing "
            f"({ns(parse).strip()}); heap peak {load['peak_heap_bytes'] / 1e6:.1f} MB for a "
            f"scene of {load['scene_heap_bytes'] / 1e6:.1f} MB")
    say()

    say("Per-item cost at 25,000 and 400,000 items:")
    for name, label in (("BM_InsertMarkers", "inserting markers into one segment"),
                        ("BM_DeleteMarkers", "deleting them one by one"),
                        ("BM_LoadFlatSegments", "loading flat segments, a marker each"),
                        ("BM_DeleteSegmentTree", "deleting a segment with that many below")):
        small = cpp[f"{name}/25000"]["per_item_ns"]
        large = cpp[f"{name}/400000"]["per_item_ns"]
        say(f"  {label:<42} {ns(small)} {ns(large)}   x{large / small:5.2f}")
    say()

    loop = cpp["BM_MinMaxLoop"]["ns"]
    first = cpp["BM_Circumcuboid_First"]["ns"]
    repeated = cpp["BM_Circumcuboid_Repeated"]["ns"]
    say("HC_Compute_Circumcuboid on that scene, against a min/max loop over the same points:")
    say(f"  min/max loop                  {ns(loop)}")
    say(f"  first call after loading      {ns(first)}   {loop / first:8.0f} times faster than the loop")
    say(f"  repeated call                 {ns(repeated)}   {loop / repeated:8.0f} times faster than the loop")
    say()

    say("Loading the plug-in (dlopen, RegisterPlugin, load):")
    say(f"  open the library only         {ns(cpp['BM_PluginOpenOnly']['ns'])}")
    say(f"  open, RegisterPlugin, load    {ns(cpp['BM_PluginLoad']['ns'])}")

    if pictures:
        floor = pictures["floor_ms"] * 1e6
        say()
        say("Pictures at 800x600 (llvmpipe), against a minimal EGL + OpenGL 3.3 program drawing "
            "the same geometry")
        say(f"into the same targets (the built-in scene's faces into "
            f"{pictures['floor_builtin_samples']} samples, its lines and markers and the large "
            f"scene into {pictures['floor_million_samples']};")
        say("unlit, one colour per kind) and reading it back; on one core, then on all "
            f"{len(ALL_CORES)} (llvmpipe's rasteriser threads: ours "
            f"{pictures['rasteriser_threads']:.0f} and "
            f"{pictures_all['rasteriser_threads']:.0f}, the floor's "
            f"{pictures['floor_rasteriser_threads']:.0f} and "
            f"{pictures_all['floor_rasteriser_threads']:.0f}):")
        say(f"  clear and read back (one core) {ns(floor)}")
        say(f"  {'':<29} {'one core':>13} {'floor':>13} {'ratio':>7}  {'all cores':>13} "
            f"{'floor':>13} {'ratio':>7}")
        for key, label in (("first_ms", "first picture of a process"),
                           ("builtin_ms", "built-in scene, later"),
                           ("million_ms", f"{pictures['million_points']} points, later"),
                           ("triangles_ms", f"{pictures['triangles']:,} triangles, later"),
                           ("snapshot_ms", "snapshot: picture, PNG, write")):
            row = f"  {label:<29}"
            for run in (pictures, pictures_all):
                value, drawn = run[key] * 1e6, run["floor_" + key] * 1e6
                row += f" {ns(value)} {ns(drawn)}  x{value / drawn:5.2f}  "
            say(row.rstrip())
        say("  (later pictures: the camera moved a little before each, so that each is drawn "
            "and not the kept image;")
        say("  the snapshot floor: the floor's picture, the bare encoder below, the bytes "
            "written, synced and renamed)")
        if "plain_ms" in pictures:
            plain = pictures["plain_ms"] * 1e6
            say()
            say("The built-in scene at 800x600 with an option that costs a pass (fog costs none), "
                "against its plain picture in the same run:")
            say(f"  plain picture                 {ns(plain)}")
            for key, label in (("sharp_reflection_ms", "simple reflection"),
                               ("reflection_ms", "simple reflection, blurred"),
                               ("shadow_map_ms", "shadow map"),
                               ("see_through_ms", "see-through faces, sorted"),
                               ("peeled_ms", "see-through, 4 peeled layers"),
                               ("shadow_ms", "simple shadow"),
                               ("blurred_shadow_ms", "simple shadow, blurring 8"),
                               ("fog_ms", "atmospheric attenuation")):
                value = pictures[key] * 1e6
                say(f"  {label:<29} {ns(value)}   x{value / plain:7.2f} the plain picture")
        if "grid_ms" in pictures:
            grid = pictures["grid_ms"] * 1e6
            coloured = pictures["colored_grid_ms"] * 1e6
            say()
            say(f"A shell of {pictures['grid_points']} points (a grid of quads) at 800x600, its "
                "points' colours blended")
            say("(color interpolation), against the same shell without them in the same run:")
            say(f"  without colours at points     {ns(grid)}")
            say(f"  with colours at points        {ns(coloured)}   x{coloured / grid:7.2f} "
                "without")
        say()
        say("PNG of the built-in scene's picture, against a bare fast encoder (Up filter, zlib "
            "level 1, one deflate call):")
        bare = pictures["png_bare_ms"]
        for key, label in (("png_bare", "bare encoder"),
                           ("png_default", "EncodePng, default (level 1, Up)"),
                           ("png_6", "level 6, every filter (before)"),
                           ("png_9", "level 9, every filter")):
            value = pictures[key + "_ms"]
            say(f"  {label:<33} {ns(value * 1e6)}   {pictures[key + '_bytes']:7d} bytes   "
                f"x{value / bare:5.2f} the bare encoder")

    say_against_vtk(say, against_vtk)
    if first_picture:
        report_first_picture(say, first_picture)
    if kept:
        say()
        say("What a picture keeps while the scene is unchanged (800x600; the scene of 1,000 "
            "polylines of 1,000 points;")
        say("the first picture after a change builds and uploads the scene; a second one of "
            "the unchanged scene with the same")
        say("camera is a copy of the last picture's image, not drawn; one after only a camera "
            "change draws the kept buffers):")
        say(f"  {'':<40} {'one core':>13}   {'all cores':>13}")
        one, every = kept["one"]["kept"], kept["all"]["kept"]
        for key, label in (("kept_first_ms", "first picture (scene built anew)"),
                           ("kept_second_ms", "unchanged, same camera (kept image)"),
                           ("kept_moved_ms", "camera changed (kept buffers, drawn)")):
            say(f"  {label:<40} {ns(one[key] * 1e6)}   {ns(every[key] * 1e6)}")
        for key, label in (("kept_second_ms", "kept image / first (target: 0.6)"),
                           ("kept_moved_ms", "camera changed / first")):
            say(f"  {label:<40} "
                f"x{one[key] / one['kept_first_ms']:12.4f}   "
                f"x{every[key] / every['kept_first_ms']:12.4f}")
        say("Sixteen segments of a 250x250 grid shell each (a million points), a picture after a "
            "change to:")
        for key, label in (("shells_all_changed_ms", "every segment (all tessellated)"),
                           ("shells_one_changed_ms", "one segment (one tessellated)"),
                           ("shells_unchanged_ms", "nothing (the kept image)")):
            say(f"  {label:<40} {ns(one[key] * 1e6)}   {ns(every[key] * 1e6)}")
        say("Resident memory a first picture adds beyond the scene (beyond a picture of an "
            "empty scene), per point:")
        say("at its peak and kept after it, for 1M points, and the growth from 1M to 2M points "
            "(what each further point costs):")
        for kind, label, target in (("polylines", "polyline points", 40),
                                    ("shell", "grid shell points", 80)):
            for cores in ("one", "all"):
                small = kept[cores][f"{kind}_1"]
                large = kept[cores][f"{kind}_2"]
                growth = {key: (large[key] - small[key]) / (large["points"] - small["points"])
                          for key in ("peak_bytes", "kept_bytes")}
                say(f"  {label}, {cores} core{'s' if cores == 'all' else ''}: "
                    f"1M peak {small['peak_bytes_per_point']:6.1f} B, kept "
                    f"{small['kept_bytes_per_point']:6.1f} B; growth peak "
                    f"{growth['peak_bytes']:6.1f} B, kept {growth['kept_bytes']:6.1f} B "
                    f"(target: {target} B)")

    if soak:
        rss = soak["rss_mb"]
        steps = sorted(rss, key=int)
        say()
        say(f"Soak: {soak['pictures']} pictures of {soak['size'][0]}x{soak['size'][1]} in one "
            "process, resident set size after each step (flat once warm):")
        say("  " + ", ".join(f"after {step}: {rss[step]:.1f} MB" for step in steps) +
            f"; growth from {steps[1]} to {steps[-1]}: {rss[steps[-1]] - rss[steps[1]]:+.1f} MB")
        for method in ("fork", "spawn"):
            run = soak[method]
            say(f"  {method}: {run['pictures']} pictures in {run['children']} children (a new "
                f"one every 10), resident set median {run['median_mb']:.1f} MB, "
                f"largest {run['max_mb']:.1f} MB")
    if models:
        say()
        say(f"Importing model files (all {os.cpu_count()} cores), against the library alone "
            "reading them (and meshing, for CAD) with no scene built:")
        for kind, label in (("step", "STEP assembly of 96 parts"),
                            ("mesh", "binary STL of 1,200,000 triangles")):
            floor, ours = models[f"{kind}-floor"], models[f"{kind}-ours"]
            say(f"  {label}, {models[kind + '_file_bytes'] / 1e6:.1f} MB:")
            say(f"    library alone  {floor['seconds'] * 1e3:9.1f} ms   peak "
                f"{floor['peak_bytes'] / 1e6:7.1f} MB")
            say(f"    modelio import {ours['seconds'] * 1e3:9.1f} ms   peak "
                f"{ours['peak_bytes'] / 1e6:7.1f} MB   x{ours['seconds'] / floor['seconds']:5.2f}"
                f" the time; peak {ours['peak_bytes'] / 1e6 - floor['peak_bytes'] / 1e6:+.1f} MB"
                f" against a scene of {ours['scene_bytes'] / 1e6:.1f} MB")
    if live:
        say()
        say("The live view at 800x600 (one core): an orbit frame (the camera change posted, "
            "rendered, encoded,")
        say("sent and read), against a bare snapshot of the same scene (lumo.snapshot: "
            "rendered, encoded, written")
        say("and synced) and the frame alone in memory (rendered and encoded):")
        say(f"  bare snapshot                 {ns(live['snapshot_ms'] * 1e6)}")
        say(f"  frame in memory               {ns(live['frame_in_memory_ms'] * 1e6)}")
        say(f"  orbit frame                   {ns(live['orbit_frame_ms'] * 1e6)}   "
            f"x{live['orbit_to_snapshot']:5.2f} the snapshot, "
            f"x{live['orbit_to_frame_in_memory']:5.2f} the frame in memory (target: 50 ms)")
        say(f"  a command to its picture on a page {ns(live['change_to_picture_ms'] * 1e6)}   "
            "(the change announced, the picture asked for and read; target: 100 ms)")
    if geometry:
        say()
        say(f"A shell of {geometry['points']} points and {geometry['faces']} triangles from "
            "numpy (float64, int64), in python3,")
        say("against copying and checking the same arrays in C++ (to float32 points and a face "
            "list):")
        floor = geometry["floor_ms"] * 1e6
        say(f"  floor: copy and check         {ns(floor)}")
        say(f"  lumo.hoops.insert_shell       {ns(geometry['insert_shell_ms'] * 1e6)}   "
            f"x{geometry['insert_shell_to_floor']:5.2f} the floor")
        say(f"  then a picture of it, 800x600 {ns(geometry['picture_ms'] * 1e6)}")

    if workers:
        say()
        width, height = workers["size"]
        say(f"{workers['pictures']} pictures ({width}x{height}) of the example scenes over a "
            f"spawned multiprocessing pool, in python3, on {workers['cores']} cores, "
            "against one worker:")
        for count, rate in workers["pictures_per_second"].items():
            say(f"  {count} worker{'s' if count != '1' else ' '}                   "
                f"{rate:8.1f} pictures/s   x{workers['speedup'][count]:5.2f} one worker")

    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"context": context, "cpp": cpp, "python": py, "pictures": pictures,
                       "pictures_all_cores": pictures_all, "against_vtk": against_vtk,
                       "first_picture": first_picture,
                       "soak": soak, "workers": workers,
                       "models": models,
                       "live_view": live,
                       "geometry": geometry,
                       "cores": os.cpu_count()}, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
