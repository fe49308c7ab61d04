"""The lumo-script bench: the session, its plug-ins and the HOOPS view.

Imported by any python3 (of the version it was built for), it starts the same session in that
process: a headless HOOPS view on the built-in scene, with the plug-in loaded. The script
command modules are its attributes by their short names (from lumo import Hoops)."""

import importlib as _importlib
import types as _types
import typing as _typing

from lumo import _core
from lumo._core import *  # noqa: F401,F403 (the functions, Command and hoops)
from lumo._serve import serve  # noqa: F401 (the live view)

if _typing.TYPE_CHECKING:
    import numpy

__version__: str = _core.__version__


def __getattr__(name: str) -> _types.ModuleType:
    """A script command module of the plug-ins by its short name: from lumo import Hoops.

    Looked up, not kept here, so that a module dropped from sys.modules can go."""
    if not name.startswith("_"):
        try:
            _core.commands(name)
        except KeyError:
            pass
        else:
            return _importlib.import_module(name)
    raise AttributeError(f"module 'lumo' has no attribute {name!r}")


def picture(width: int = 800, height: int = 600) -> "numpy.ndarray | memoryview":
    """The HOOPS view's picture through its camera, as lumo.snapshot renders it: a (height,
    width, 4) uint8 numpy array of RGBA, rows top first; without numpy, a memoryview of that
    shape (any buffer consumer takes it)."""
    pixels = _core._picture_pixels(width, height)
    try:
        import numpy
    except ImportError:
        return pixels
    return numpy.asarray(pixels)


class View:
    """The HOOPS view's picture as a notebook shows it: _repr_png_ is the PNG (with the text
    chunks lumo.snapshot writes), taken when lumo.view() was called."""

    def __init__(self, png: bytes, width: int, height: int) -> None:
        self._png = png
        self.width = width
        self.height = height

    def _repr_png_(self) -> bytes:
        return self._png

    def __repr__(self) -> str:
        return f"<lumo.View {self.width}x{self.height}>"


def view(width: int = 800, height: int = 600) -> View:
    """The HOOPS view's picture now, as an object a notebook shows (its _repr_png_)."""
    return View(_core._picture_png(width, height), width, height)


# What help(lumo) lists and `from lumo import *` takes: every public name above, the core's and
# the package's own (serve among them, defined in a submodule). Keep this last.
__all__ = sorted(name for name in globals() if not name.startswith("_"))
