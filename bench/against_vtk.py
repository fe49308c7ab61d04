"""Pictures of the same meshes by our renderer and by VTK (Debian's python3-vtk9), offscreen on
the same llvmpipe, at the same size, sample count and camera.

Each side is a process of its own that reads a mesh file, makes its first picture (the graphics
context made, the shaders compiled, the mesh uploaded, the picture drawn and read back), then
later pictures with the camera orbited a little further about the mesh each time (the same
positions on both sides, so that both draw each one again), then pictures of the unchanged
scene with the camera left where it is (ours gives back the image it kept; VTK's Render() draws
again), and prints one JSON line:

  lumo-script bench/against_vtk.py ours MESH.ply CAMERA.json
  /usr/bin/python3 bench/against_vtk.py vtk MESH.ply CAMERA.json    (DISPLAY: an X server)

Ours imports the mesh with lumo.import_model and takes lumo.picture (RGBA pixels in memory);
VTK reads it with vtkPLYReader into a vtkPolyDataMapper and reads the window's RGBA pixels
after each Render() of an offscreen vtkRenderWindow with 4 multisamples (VTK 9.1 renders
through GLX, so it needs an X server: Xvfb). bench/report.py writes the meshes, computes the
camera and runs the two sides in turn.

The meshes are binary little-endian PLY files of float x, y, z points and triangles, which both
read: height fields written here, and the engine model as lumo.export_model writes it after
lumo.import_model (prepare mode, in lumo-script).
"""

import importlib
import json
import math
import os
import statistics
import struct
import sys
import time

WIDTH, HEIGHT = 800, 600
SAMPLES = 4
LATER_PICTURES = 9
UNCHANGED_PICTURES = 5
# Each later picture's camera is turned this much further about the up axis through the target.
ORBIT_STEP_DEGREES = 0.5
# Where the picture looks from, towards the mesh's centre: oblique, from the front right and above.
DIRECTION = (0.55, -0.70, 0.45)


def timed_ms(call):
    start = time.perf_counter_ns()
    call()
    return (time.perf_counter_ns() - start) / 1e6


def rasteriser_threads():
    """llvmpipe's rasteriser threads in this process (none: it rasterises on the drawing
    thread, as it does on one core)."""
    count = 0
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/comm", encoding="utf-8") as comm:
                count += comm.read().startswith("llvmpipe")
        except OSError:
            pass
    return count


# ---- mesh files -------------------------------------------------------------------------

def write_height_field(path, side):
    """A wavy square of side * side points and 2 (side - 1)^2 triangles as a PLY file."""
    import numpy as np
    u, v = np.meshgrid(np.linspace(0.0, 1.0, side), np.linspace(0.0, 1.0, side))
    points = np.stack([u.ravel(), v.ravel(), 0.1 * np.sin(6 * u.ravel()) * np.cos(6 * v.ravel())],
                      axis=1).astype("<f4")
    corner = (np.arange(side - 1)[:, None] * side + np.arange(side - 1)[None, :]).ravel()
    triangles = np.concatenate([np.stack([corner, corner + 1, corner + side], axis=1),
                                np.stack([corner + 1, corner + side + 1, corner + side], axis=1)])
    faces = np.empty(len(triangles), dtype=[("n", "u1"), ("i", "<i4", 3)])
    faces["n"] = 3
    faces["i"] = triangles
    with open(path, "wb") as out:
        out.write(("ply\nformat binary_little_endian 1.0\n"
                   f"element vertex {len(points)}\nproperty float x\nproperty float y\n"
                   f"property float z\nelement face {len(faces)}\n"
                   "property list uchar int vertex_index\nend_header\n").encode("ascii"))
        out.write(points.tobytes())
        out.write(faces.tobytes())


def read_ply_points(path):
    """The points of a binary little-endian PLY file whose vertices are float x, y, z, and its
    face count."""
    with open(path, "rb") as ply:
        header = []
        while not header or header[-1] != "end_header":
            line = ply.readline()
            if not line:
                raise ValueError(f"{path}: no end_header")
            header.append(line.decode("ascii").strip())
        if "format binary_little_endian 1.0" not in header:
            raise ValueError(f"{path}: not a binary little-endian PLY file")
        vertices = faces = None
        properties = []
        for line in header:
            words = line.split()
            if words[:2] == ["element", "vertex"]:
                vertices = int(words[2])
            elif words[:2] == ["element", "face"]:
                faces = int(words[2])
            elif words[0] == "property" and faces is None:
                properties.append(" ".join(words[1:]))
        if vertices is None or properties != ["float x", "float y", "float z"]:
            raise ValueError(f"{path}: vertices are not float x, y, z")
        data = ply.read(12 * vertices)
    return [struct.unpack_from("<3f", data, 12 * i) for i in range(vertices)], faces


def fitted_camera(points):
    """The camera both sides use: looking at the centre of the points' bounds along DIRECTION,
    from 2.5 times the bounds' half diagonal, Z up, the field at the target as wide and high as
    that diagonal (the longer side of the picture shows more)."""
    low = [min(p[i] for p in points) for i in range(3)]
    high = [max(p[i] for p in points) for i in range(3)]
    centre = [(low[i] + high[i]) / 2 for i in range(3)]
    radius = math.dist(low, high) / 2
    length = math.sqrt(sum(d * d for d in DIRECTION))
    distance = 2.5 * radius
    position = [centre[i] + DIRECTION[i] / length * distance for i in range(3)]
    return {"position": position, "target": centre, "up": [0.0, 0.0, 1.0],
            "field": [2 * radius, 2 * radius], "bounds": [low, high]}


def prepare(folder, engine):
    """Writes the meshes and their cameras into folder (run in lumo-script for the engine);
    prints {name: {"mesh": path, "camera": path, "triangles": n}}."""
    import lumo
    meshes = {}
    for name, side in (("100k", 225), ("1m", 708)):
        path = os.path.join(folder, f"field-{name}.ply")
        write_height_field(path, side)
        meshes[name] = path
    if engine and os.path.exists(engine):
        empty = os.path.join(folder, "empty.hmf")
        with open(empty, "w", encoding="ascii") as out:
            out.write(";; HMF V1.0 TEXT\n")
        lumo.load_scene(empty)
        lumo.import_model(engine)
        meshes["engine"] = os.path.join(folder, "engine.ply")
        lumo.export_model(meshes["engine"])
    found = {}
    for name, path in meshes.items():
        points, faces = read_ply_points(path)
        camera = os.path.join(folder, f"{name}.camera.json")
        with open(camera, "w", encoding="utf-8") as out:
            json.dump(fitted_camera(points), out)
        found[name] = {"mesh": path, "camera": camera, "triangles": faces, "points": len(points)}
    print(json.dumps(found))


# ---- the two sides ----------------------------------------------------------------------

def orbited(camera, step):
    """The camera's position turned by step * ORBIT_STEP_DEGREES about the up axis (Z) through
    the target."""
    angle = math.radians(step * ORBIT_STEP_DEGREES)
    x, y, z = (camera["position"][i] - camera["target"][i] for i in range(3))
    turned = (x * math.cos(angle) - y * math.sin(angle), x * math.sin(angle) + y * math.cos(angle), z)
    return tuple(camera["target"][i] + turned[i] for i in range(3))


def measure(camera, load, picture, move):
    """load() reads the mesh and sets the camera, picture() makes one picture, move(position)
    puts the camera's eye there (target, up and field unchanged)."""
    load_ms = timed_ms(load)
    first_ms = timed_ms(picture)
    # When the first picture was done, for the time from the process's start (the caller's
    # clock before it started the process): interpreter, imports, mesh and first picture.
    first_done = time.time()
    later = []
    for step in range(1, LATER_PICTURES + 1):
        position = orbited(camera, step)
        later.append(timed_ms(lambda: (move(position), picture())))
    unchanged = [timed_ms(picture) for _ in range(UNCHANGED_PICTURES)]
    return {"load_ms": load_ms, "first_ms": first_ms, "later_ms": statistics.median(later),
            "unchanged_ms": statistics.median(unchanged), "first_done_epoch": first_done,
            "rasteriser_threads": rasteriser_threads()}


def ours(mesh, camera):
    import lumo
    # lumo.picture gives a numpy array; numpy is imported before the clock starts, as VTK's
    # modules are on the other side.
    importlib.import_module("numpy")
    folder = os.path.dirname(mesh)
    empty = os.path.join(folder, "empty.hmf")
    if not os.path.exists(empty):
        with open(empty, "w", encoding="ascii") as out:
            out.write(";; HMF V1.0 TEXT\n")
    lumo.load_scene(empty)
    # The picture segment's driver option asks for the samples VTK's window has.
    lumo.hoops.set_driver_options(lumo.picture_key(), f"anti-alias = {SAMPLES}")

    def load():
        lumo.import_model(mesh)
        lumo.set_camera(position=tuple(camera["position"]), target=tuple(camera["target"]),
                        up=tuple(camera["up"]), field=tuple(camera["field"]))

    def move(position):
        lumo.set_camera(position=position, target=tuple(camera["target"]),
                        up=tuple(camera["up"]), field=tuple(camera["field"]))

    # The last picture is held, as VTK's side holds its one pixel array.
    last = [None]

    def picture():
        last[0] = lumo.picture(WIDTH, HEIGHT)

    result = measure(camera, load, picture, move)
    save_picture(last[0], "ours")
    return result


def vtk(mesh, camera):
    from vtkmodules.vtkCommonCore import vtkUnsignedCharArray
    from vtkmodules.vtkIOPLY import vtkPLYReader
    from vtkmodules.vtkRenderingCore import (vtkActor, vtkPolyDataMapper, vtkRenderer,
                                             vtkRenderWindow)
    # Registers the OpenGL implementations of the classes above.
    importlib.import_module("vtkmodules.vtkRenderingOpenGL2")

    reader = vtkPLYReader()
    reader.SetFileName(mesh)
    mapper = vtkPolyDataMapper()
    actor = vtkActor()
    renderer = vtkRenderer()
    renderer.SetBackground(1, 1, 1)
    window = vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(WIDTH, HEIGHT)
    window.SetMultiSamples(SAMPLES)
    window.AddRenderer(renderer)

    def load():
        reader.Update()
        mapper.SetInputConnection(reader.GetOutputPort())
        actor.SetMapper(mapper)
        renderer.AddActor(actor)
        bounds = reader.GetOutput().GetBounds()
        for axis in range(3):
            for got, wanted in ((bounds[2 * axis], camera["bounds"][0][axis]),
                                (bounds[2 * axis + 1], camera["bounds"][1][axis])):
                if abs(got - wanted) > 1e-4 * (1 + abs(wanted)):
                    raise SystemExit(f"VTK read other bounds from {mesh}: {bounds}")
        view = renderer.GetActiveCamera()
        view.SetPosition(*camera["position"])
        view.SetFocalPoint(*camera["target"])
        view.SetViewUp(*camera["up"])
        # Our renderer shows the field at the target, widened to the picture's shape; VTK's
        # view angle is the vertical one.
        distance = math.dist(camera["position"], camera["target"])
        half_height = max(camera["field"][1] / 2, camera["field"][0] / 2 * HEIGHT / WIDTH)
        view.SetViewAngle(math.degrees(2 * math.atan(half_height / distance)))
        renderer.ResetCameraClippingRange()

    pixels = vtkUnsignedCharArray()

    def picture():
        window.Render()
        window.GetRGBACharPixelData(0, 0, WIDTH - 1, HEIGHT - 1, 1, pixels)

    def move(position):
        # The same distance from the target, so the view angle still shows the same field; the
        # clipping range fitted to the mesh again, as our renderer fits its depth range.
        view = renderer.GetActiveCamera()
        view.SetPosition(*position)
        view.SetFocalPoint(*camera["target"])
        view.SetViewUp(*camera["up"])
        renderer.ResetCameraClippingRange()

    result = measure(camera, load, picture, move)
    result["samples"] = window.GetMultiSamples()
    from vtkmodules.util.numpy_support import vtk_to_numpy
    save_picture(vtk_to_numpy(pixels).reshape(HEIGHT, WIDTH, 4)[::-1], "vtk")
    return result


def save_picture(pixels, side):
    """With LUMO_BENCH_VTK_PICTURES=FOLDER, the last picture of each side as a PNG there
    (unfiltered, zlib level 1), to see that both draw the same mesh from the same place."""
    folder = os.environ.get("LUMO_BENCH_VTK_PICTURES")
    if not folder:
        return
    import zlib
    import numpy as np
    rows = np.ascontiguousarray(pixels, dtype=np.uint8).reshape(HEIGHT, WIDTH * 4)
    raw = np.concatenate([np.zeros((HEIGHT, 1), np.uint8), rows], axis=1).tobytes()

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    name = os.path.splitext(os.path.basename(sys.argv[2]))[0]
    with open(os.path.join(folder, f"{name}-{side}.png"), "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def main():
    mode = sys.argv[1]
    if mode == "prepare":
        prepare(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
        return 0
    mesh, camera_path = sys.argv[2], sys.argv[3]
    with open(camera_path, encoding="utf-8") as source:
        camera = json.load(source)
    print(json.dumps({"ours": ours, "vtk": vtk}[mode](mesh, camera)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
