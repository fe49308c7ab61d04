// The package `lumo` is its Python files (python/lumo/) around a core written here, the module
// `lumo._core`, whose public names the package's __init__.py takes over: the functions, the
// type lumo.Command and the submodule lumo.hoops (also put in sys.modules as "lumo.hoops").
#pragma once

#include <pybind11/pybind11.h>

namespace LumoScript {

// Fills the core module with everything it defines. The functions reach the session through
// BenchContext::Current() when they are called, so the module may be made before it starts.
void DefineCoreModule(pybind11::module_& core);

} // namespace LumoScript
