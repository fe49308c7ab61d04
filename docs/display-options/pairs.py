"""The built-in scene without and with each driver option and heuristic that changes the
picture, side by side, as docs/display-options/<name>.png. Run by lumo-script, one process per
option (each starts from the plain scene):

    for n in $(seq 0 11); do lumo-script docs/display-options/pairs.py $n; done
"""
import struct
import sys
import zlib

import numpy as np

CASES = [
    ("force_gray_scale", "driver", "force gray scale"),
    ("gamma_correction", "driver", "gamma correction"),
    ("light_scaling", "driver", "light scaling = 0.5"),
    ("window_opacity", "driver", "window opacity = 0.3"),
    ("subscreen", "driver", "subscreen = (-0.6, 0.6, -0.6, 0.6)"),
    ("border", "driver", "border"),
    ("number_of_colors", "driver", "number of colors = 8"),
    ("culling_extent", "heuristics", "culling = (extent = 50)"),
    ("polygon_handedness", "heuristics", "backplane culling, polygon handedness = left"),
    ("hidden_surfaces_off", "heuristics", "no hidden surfaces"),
    ("concave_polygons_off", "heuristics", "no concave polygons"),
    ("quantization_dither", "both", "number of colors = 8|quantization = dither"),
]


def write_png(path, rgba):
    height, width, _ = rgba.shape
    rows = b"".join(b"\0" + rgba[y].tobytes() for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    name, kind, text = CASES[int(sys.argv[1])]
    size = (200, 150)
    without = np.asarray(lumo.picture(*size))
    key = lumo.picture_key()
    if kind == "driver":
        lumo.hoops.set_driver_options(key, text)
    elif kind == "heuristics":
        Hoops.SetHeuristics(text)
    else:
        driver, rendering = text.split("|")
        lumo.hoops.set_driver_options(key, driver)
        Hoops.SetRenderingOpts(rendering)
    with_option = np.asarray(lumo.picture(*size))
    write_png(f"docs/display-options/{name}.png", np.hstack([without, with_option]))


main()
