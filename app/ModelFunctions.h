// lumo.import_model and lumo.export_model, and how model and metafile errors reach Python.
#pragma once

#include <pybind11/pybind11.h>

namespace LumoScript {

// Defines the functions in the lumo module, and lumo.FileFormatError: a file whose content
// cannot be read as a model or metafile. It is both a ValueError and (as a malformed metafile
// always raised) a RuntimeError. A model file that cannot be opened raises OSError.
void DefineModelFunctions(pybind11::module_& lumo);

} // namespace LumoScript
