#include "PythonScriptEngine.h"

#include "CommandBinding.h"
#include "TextConversion.h"

#include <orbcommands/OrbStrongModule.h>

#include <pybind11/pybind11.h>

#include <stdexcept>

namespace py = pybind11;

namespace LumoScript {

PythonScriptEngine::PythonScriptEngine() = default;
PythonScriptEngine::~PythonScriptEngine() = default;

void PythonScriptEngine::OnModuleRegistered(const ModuleEntry& entry) {
    AScriptEngine::OnModuleRegistered(entry);
    if (!Py_IsInitialized()) {
        throw std::logic_error("the Python script engine got module '" + entry.module->GetName() +
                               "' before its interpreter started");
    }
    const py::object object = MakeModuleObject(entry.module);
    const py::str shortName = FromNarrow(entry.module->GetShortName());
    py::module_::import("sys").attr("modules")[shortName] = object;
    py::setattr(py::module_::import("__main__"), shortName, object);
}

} // namespace LumoScript
