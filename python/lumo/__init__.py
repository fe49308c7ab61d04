"""The lumo-script bench: the session, its plug-ins and the HOOPS view."""

import importlib as _importlib
import types as _types

from lumo import _core
from lumo._core import *  # noqa: F401,F403 (the functions, Command and hoops)
from lumo._serve import serve  # noqa: F401 (the live view)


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
