"""The first picture of a process, as a script sees it: the first call of the lumo picture
(rendered and read back into memory, what the floor program's first picture does) once the
interpreter, the package and the plug-ins have started. Run by lumo-script or by python3 with
lumo importable; prints one JSON line: the call's time in milliseconds, and the monotonic clock
at its end (seconds) for the time from the process's start."""

import json
import time

import lumo

start = time.monotonic()
lumo._core._picture_pixels(800, 600)
end = time.monotonic()
print(json.dumps({"first_ms": (end - start) * 1e3, "done_at": end}))
