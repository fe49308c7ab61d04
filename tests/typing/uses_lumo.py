"""A script using every function of lumo, for mypy --strict with lumo's stubs."""

import pathlib

import numpy

import lumo
import lumo.testing
from lumo import Hoops


def main() -> None:
    print(lumo.__version__, Hoops.Version(), lumo.Hoops.setShadow.qualified_name)
    names: list[str] = lumo.commands("Hoops")
    for name, description, required in lumo.plugins():
        print(name, description, ", ".join(required), names)
    lumo.set_view("hoops")
    key: int = lumo.picture_key()
    ids: list[list[int]] = lumo.render_ids()
    camera = lumo.camera()
    lumo.set_camera(position=(1.0, 2.0, 3.0), target=(0.0, 0.0, 0.0), up=(0.0, 0.0, 1.0),
                    field=(4.0, 3.0))
    points = numpy.zeros((3, 3))
    points[1, 0] = points[2, 1] = 1.0
    shell: int = lumo.hoops.insert_shell(points, [[0, 1, 2]], segment=None)
    line: int = lumo.hoops.insert_polyline([(0.0, 0.0, 0.0), (1.0, 1.0, 1.0)])
    markers: list[int] = lumo.hoops.insert_markers(points)
    kind, shown, faces = lumo.hoops.show_geometry(shell)
    colored: int = lumo.hoops.insert_shell(points, [[0, 1, 2]], colors=points)
    colors: list[tuple[float, float, float]] = lumo.hoops.show_point_colors(colored)
    weight: float | None = lumo.hoops.show_line_weight(key)
    texts = [lumo.hoops.show_rendering_options(key), lumo.hoops.show_heuristics(key),
             lumo.hoops.show_driver_options(key), lumo.hoops.show_color(key),
             lumo.hoops.show_visibility(key)]
    depth: int = lumo.hoops.open_depth()
    lumo.hoops.delete_by_key(line)
    path: pathlib.Path = lumo.snapshot("a.png", 80, 60)
    array = lumo.picture(80, 60)
    print(array.shape, int(array[0, 0, 0]), lumo.view(80, 60)._repr_png_()[:8])
    lumo.testing.assert_picture_matches(array, path, tolerance=0, max_differing=0)
    lumo.export_model("a.stl")
    model: int = lumo.import_model("a.stl", into=None, up="auto", tolerance=None)
    lumo.load_scene(pathlib.Path("a.hmf"))
    url: str = lumo.serve(0, host="127.0.0.1")
    print(ids, camera, markers, kind, shown, faces, weight, texts, depth, model, url)


if __name__ == "__main__":
    main()
