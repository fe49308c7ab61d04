"""The lumo-script bench: the session, its plug-ins and the HOOPS view."""

from lumo import _core
from lumo._core import *  # noqa: F401,F403 (the functions, Command and hoops)
from lumo._serve import serve  # noqa: F401 (the live view)
