"""Makes a plain python3 start as lumo-script does, for the end-to-end tests run against the
module entry: the package imported (which starts the session) and the names the bench binds
for its scripts, lumo and Hoops, bound in __main__ and as built-in names."""

import builtins
import sys

import lumo

for namespace in (builtins, sys.modules["__main__"]):
    namespace.lumo = lumo
    namespace.Hoops = lumo.Hoops
