"""Pictures against reference pictures, for tests: exact by default, since the rasteriser draws
the same scene with the same camera, size and options to the same pixels on the same Mesa.

    from lumo.testing import assert_picture_matches
    assert_picture_matches(lumo.picture(320, 240), "references/house.png")

Needs numpy (Debian's python3-numpy)."""

import os
import pathlib
import typing

from lumo import _core

if typing.TYPE_CHECKING:
    import numpy
    import numpy.typing

    _Pixels = numpy.typing.NDArray[numpy.uint8]

PathLike = typing.Union[str, "os.PathLike[str]"]

# The texts that say how a picture was made; a difference in one of them is named on failure.
_MADE_WITH = ("Renderer", "Mesa", "Camera", "Size", "Rendering options", "Driver options",
              "Heuristics", "Line weight")


def _pixels_and_texts(picture: "PathLike | _Pixels | memoryview",
                      what: str) -> "tuple[_Pixels, dict[str, str] | None]":
    import numpy
    if isinstance(picture, (str, os.PathLike)):
        path = pathlib.Path(picture)
        try:
            data = path.read_bytes()
        except OSError as error:
            raise FileNotFoundError(f"lumo.testing: cannot read the {what} picture {str(path)!r}: "
                                    f"{error.strerror}") from None
        try:
            pixels, texts = _core._read_png(data)
        except ValueError as error:
            raise ValueError(f"lumo.testing: the {what} picture {str(path)!r}: {error}") from None
        return numpy.asarray(pixels), texts
    pixels = numpy.asarray(picture)
    if pixels.dtype != numpy.uint8 or pixels.ndim != 3 or pixels.shape[2] != 4:
        raise ValueError(f"lumo.testing: the {what} picture must be a (height, width, 4) uint8 "
                         f"array, got {pixels.dtype} of shape {pixels.shape}")
    return pixels, None


def _difference_picture(actual: "_Pixels", reference: "_Pixels",
                        differing: "numpy.typing.NDArray[numpy.bool_]") -> "_Pixels":
    """The actual picture greyed and faded, with each differing pixel red, the brighter the
    more it differs."""
    import numpy
    grey = actual[..., :3].mean(axis=2, keepdims=True)
    out = numpy.empty_like(actual)
    out[..., :3] = (128 + grey / 4).astype(numpy.uint8)
    out[..., 3] = 255
    amount = numpy.abs(actual.astype(numpy.int16) - reference.astype(numpy.int16)).max(axis=2)
    out[differing] = numpy.stack([128 + amount[differing] // 2,
                                  numpy.zeros_like(amount[differing]),
                                  numpy.zeros_like(amount[differing]),
                                  numpy.full_like(amount[differing], 255)], axis=1)
    return out


def _texts_differing(actual: "dict[str, str] | None", reference: "dict[str, str]") -> list[str]:
    if actual is None:
        return []
    return [f"  {key}: the reference has {reference.get(key)!r}, this picture {actual.get(key)!r}"
            for key in _MADE_WITH if actual.get(key) != reference.get(key)]


def assert_picture_matches(actual: "PathLike | _Pixels | memoryview",
                           reference: PathLike, *, tolerance: int = 0,
                           max_differing: int = 0,
                           failures: "PathLike | None" = None) -> None:
    """Raises AssertionError unless the picture `actual` (a PNG file's path, or an array as
    lumo.picture gives it) matches the PNG file `reference`: the same size, and at most
    `max_differing` pixels that differ in a channel by more than `tolerance` (0 to 255).

    On failure the actual picture and a difference picture (differing pixels red) are written
    to the folder `failures` (by default lumo-failures/ beside the reference) as
    <name>.actual.png and <name>.difference.png, and the message says how many pixels differ,
    by how much, and which of the texts that say how the pictures were made (renderer, Mesa
    version, camera, size, options) differ. An array is taken to be a picture of the HOOPS view
    as it is now."""
    __tracebackhide__ = True  # pytest shows the message, not this function
    import numpy
    if not 0 <= tolerance <= 255 or max_differing < 0:
        raise ValueError("lumo.testing: tolerance must be from 0 to 255 and max_differing not "
                         f"negative, got {tolerance} and {max_differing}")
    reference = pathlib.Path(reference)
    expected, reference_texts = _pixels_and_texts(reference, "reference")
    assert reference_texts is not None
    pixels, actual_texts = _pixels_and_texts(actual, "actual")
    if actual_texts is None:
        actual_texts = _core._picture_texts(pixels.shape[1], pixels.shape[0])
    folder = pathlib.Path(failures) if failures is not None else reference.parent / "lumo-failures"
    written = folder / f"{reference.stem}.actual.png"
    if pixels.shape != expected.shape:
        folder.mkdir(parents=True, exist_ok=True)
        written.write_bytes(_core._encode_png(numpy.ascontiguousarray(pixels), actual_texts))
        raise AssertionError(
            f"the picture is {pixels.shape[1]}x{pixels.shape[0]}, the reference {reference} "
            f"{expected.shape[1]}x{expected.shape[0]}; the picture is written to {written}")
    difference = numpy.abs(pixels.astype(numpy.int16) - expected.astype(numpy.int16)).max(axis=2)
    differing = difference > tolerance
    count = int(differing.sum())
    if count <= max_differing:
        return
    folder.mkdir(parents=True, exist_ok=True)
    written.write_bytes(_core._encode_png(numpy.ascontiguousarray(pixels), actual_texts))
    diff_path = folder / f"{reference.stem}.difference.png"
    diff_path.write_bytes(_core._encode_png(_difference_picture(pixels, expected, differing), {}))
    lines = [f"the picture differs from the reference {reference}: {count} of "
             f"{differing.size} pixels differ by more than {tolerance} (at most {max_differing} "
             f"may), by up to {int(difference.max())}; the picture is written to {written}, "
             f"the difference to {diff_path}"]
    texts = _texts_differing(actual_texts, reference_texts)
    lines += ["how they were made differs:", *texts] if texts else [
        "their texts say they were made the same way (renderer, Mesa version, camera, size, "
        "options of the picture segment): the scene below it differs"]
    raise AssertionError("\n".join(lines))
