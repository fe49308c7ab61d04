// What the live view's server (the Python module lumo._serve) asks of the session: the
// generation and a wait for it, pictures as PNG bytes, the segment tree, the bounds for a fit,
// and one command run by name with lumo-host's words: the private submodule _live of the lumo
// core.
#pragma once

#include <pybind11/pybind11.h>

namespace LumoScript {

void DefineLiveViewFunctions(pybind11::module_& core);

} // namespace LumoScript
