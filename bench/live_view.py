"""The live view's orbit frame, run inside lumo-script: a camera change posted to the page's
server (the orbit applied through lumo.set_camera, the picture rendered, encoded and sent),
against a bare snapshot of the same scene at the same size; and the time from a command of
the script to its picture read by a page.

Usage: lumo-script bench/live_view.py
Prints one JSON object: milliseconds of each, the median over interleaved rounds, and the
median ratio of the orbit frame to each floor within a round.
"""

import http.client
import json
import os
import queue
import statistics
import tempfile
import threading
import time
import urllib.parse

WIDTH, HEIGHT = 800, 600
ROUNDS = 9
FRAMES = 10


def change_to_picture(url, token, changes=15):
    """Milliseconds from a command of the script to its picture read by a page: the page's
    stream of changes announces it, and the page then asks for the picture (as view.js does).
    The median over a few changes, a while apart."""
    stream = http.client.HTTPConnection(url.hostname, url.port, timeout=60)
    stream.request("GET", f"/api/events?token={token}")
    events = stream.getresponse()
    frames = http.client.HTTPConnection(url.hostname, url.port, timeout=60)
    pictures = queue.Queue()

    def page():
        while True:
            line = events.fp.readline()
            if not line:
                return
            if line.startswith(b"data:"):
                frames.request("GET", f"/api/frame?width={WIDTH}&height={HEIGHT}&token={token}")
                answer = frames.getresponse()
                answer.read()
                pictures.put((time.perf_counter(), int(answer.getheader("X-Lumo-Generation"))))

    threading.Thread(target=page, daemon=True).start()
    pictures.get(timeout=60)  # the stream's first event: the picture as it is
    delays = []
    for width in range(2, 2 + changes):
        time.sleep(0.2)
        start = time.perf_counter()
        Hoops.SetLineWidth(width)  # noqa: F821 (bound by the bench)
        changed = lumo._core._live.generation()  # noqa: F821
        while True:
            at, generation = pictures.get(timeout=60)
            if generation >= changed:
                break
        delays.append((at - start) * 1000)
    stream.close()
    frames.close()
    return statistics.median(delays)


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
    figures_latency = change_to_picture(url, token)
    connection.close()
    os.remove(path)
    os.rmdir(folder)
    figures = {name: statistics.median(values) for name, values in rounds.items()}
    figures.update({name: statistics.median(values) for name, values in ratios.items()})
    figures["change_to_picture_ms"] = figures_latency
    print(json.dumps(figures))


main()
