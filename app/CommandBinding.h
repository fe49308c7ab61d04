// The Python side of a command module: one module object per registered module, named after
// its short name, with one callable attribute per command. Each attribute is a lumo.Command,
// a small type of the bench's own called through vectorcall: the call maps its positional and
// keyword arguments to the command's input properties by slots worked out when the module was
// bound, converts each value with the converter of its kind, hands it to the property's typed
// accessor, runs the command and converts "returnValue".
#pragma once

#include <orbcommands/OrbStrongModule.h>

#include <pybind11/pybind11.h>

#include <memory>

namespace LumoScript {

// Defines lumo.Command and registers the translator of call errors; called once by the lumo
// module's initialisation.
void DefineCommandType(pybind11::module_& lumo);

// A module object (types.ModuleType named after the short name) holding the module's commands.
pybind11::object MakeModuleObject(const std::shared_ptr<const OrbStrongModule>& module);

} // namespace LumoScript
