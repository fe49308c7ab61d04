"""The live view's orbit frame, run inside lumo-script: a camera change posted to the page's
server (the orbit applied through lumo.set_camera, the picture rendered, encoded and sent),
against a bare snapshot of the same scene at the same size.

Usage: lumo-script bench/live_view.py
Prints one JSON object: milliseconds of each, the median over interleaved rounds, and the
median ratio of the orbit frame to each floor within a round.
"""

import http.client
import json
import os
import statistics
import tempfile
import time
import urllib.parse

WIDTH, HEIGHT = 800, 600
ROUNDS = 9
FRAMES = 10


def main():
    url = urllib.parse.urlsplit(lumo.serve())  # noqa: F821 (bound by the bench)
    token = urllib.parse.parse_qs(url.query)["token"][0]
    connection = http.client.HTTPConnection(url.hostname, url.port, timeout=60)
    headers = {"Content-Type": "application/json", "Origin": f"http://{url.netloc}"}
    body = json.dumps({"width": WIDTH, "height": HEIGHT, "orbit": [4, 1]})

    def orbit_frame():
        connection.request("POST", f"/api/camera?token={token}", body, headers)
        response = connection.getresponse()
        png = response.read()
        assert response.status == 200 and png[1:4] == b"PNG", response.status

    folder = tempfile.mkdtemp(prefix="lumo-live-bench-")
    path = os.path.join(folder, "snapshot.png")

    def snapshot():
        lumo.snapshot(path, WIDTH, HEIGHT)  # noqa: F821

    def frame_in_memory():
        lumo._core._live.frame(WIDTH, HEIGHT)  # noqa: F821

    paths = {"snapshot_ms": snapshot, "frame_in_memory_ms": frame_in_memory,
             "orbit_frame_ms": orbit_frame}
    for run in paths.values():  # the first picture of the process, and a warm connection
        run()
    rounds = {name: [] for name in paths}
    ratios = {"orbit_to_snapshot": [], "orbit_to_frame_in_memory": []}
    for _ in range(ROUNDS):
        times = {}
        for name, run in paths.items():
            start = time.perf_counter()
            for _ in range(FRAMES):
                run()
            times[name] = (time.perf_counter() - start) * 1000 / FRAMES
            rounds[name].append(times[name])
        ratios["orbit_to_snapshot"].append(times["orbit_frame_ms"] / times["snapshot_ms"])
        ratios["orbit_to_frame_in_memory"].append(
            times["orbit_frame_ms"] / times["frame_in_memory_ms"])
    connection.close()
    os.remove(path)
    os.rmdir(folder)
    figures = {name: statistics.median(values) for name, values in rounds.items()}
    figures.update({name: statistics.median(values) for name, values in ratios.items()})
    print(json.dumps(figures))


main()
