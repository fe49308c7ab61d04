/*
 * Turns each module registered with the engine into a Python module object and keeps it
 * importable. Registration builds the object, takes its spec from the engine's import finder and
 * enters it in sys.modules. A reload, or an import that misses sys.modules, reaches the finder,
 * which calls back into the engine to look the name up and build the content anew. The interpreter
 * must be running before the first registration. ShellEngine links an engine to the session's
 * shell and unlinks it at its end.
 */
#include "PythonScriptEngine.h"

#include "CommandBinding.h"
#include "TextConversion.h"

#include <lumocore/SessionMgr.h>
#include <orbcommands/OrbStrongModule.h>

#include <pybind11/eval.h>

#include <cstdint>
#include <stdexcept>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The finder and loader of the plug-ins' modules. Their content comes from the registration,
// not from a file, so loading one (a first import after `del sys.modules[...]`, or a reload)
// fills the module with freshly made commands.
const char* const kFinderCode = R"(
import importlib.machinery

class PluginModuleFinder:
    def __init__(self, engine, known, build):
        self.engine = engine
        self._known = known
        self._build = build

    def __repr__(self):
        return "<lumo-script plug-in modules>"

    def find_spec(self, name, path=None, target=None):
        if path is not None or not self._known(name):
            return None
        return importlib.machinery.ModuleSpec(name, self, origin="plug-in")

    def create_module(self, spec):
        return None

    def exec_module(self, module):
        fresh = self._build(module.__name__)
        for key, value in vars(fresh).items():
            if key not in ("__name__", "__spec__", "__loader__", "__package__"):
                setattr(module, key, value)
)";

} // namespace

PythonScriptEngine::PythonScriptEngine(Binding binding) : m_binding(binding) {}
PythonScriptEngine::~PythonScriptEngine() = default;

// Gives null when no module has the name. The result points into what GetModules() returns, so use
// it at once rather than keep it.
const PythonScriptEngine::ModuleEntry*
PythonScriptEngine::FindEntry(const std::string& shortName) const {
    const ModuleEntry* found = nullptr;
    for (const ModuleEntry& entry : GetModules()) {
        if (entry.module->GetShortName() == shortName) {
            found = &entry; // the last registered wins, as in FindModule
        }
    }
    return found;
}

py::object PythonScriptEngine::Finder() {
    const auto engineId = reinterpret_cast<std::uintptr_t>(this);
    const py::object metaPath = py::module_::import("sys").attr("meta_path");
    for (const py::handle finder : metaPath) {
        const py::object engine = py::getattr(finder, "engine", py::none());
        // The engine's address is its mark on the finder. The type test comes first because
        // another finder may have an `engine` attribute that is no int, and the cast would throw.
        if (py::isinstance<py::int_>(engine) && engine.cast<std::uintptr_t>() == engineId) {
            return py::reinterpret_borrow<py::object>(finder);
        }
    }
    py::dict scope;
    py::exec(kFinderCode, scope);
    // Both callbacks search at call time, so one finder also serves modules registered later. They
    // hold a bare `this`: the engine must be alive whenever the finder is used.
    const py::cpp_function known(
        [this](const std::string& name) { return FindEntry(name) != nullptr; });
    const py::cpp_function build([this](const std::string& name) -> py::object {
        const ModuleEntry* entry = FindEntry(name);
        if (entry == nullptr) {
            throw py::import_error("no plug-in registered a module named '" + name + "'");
        }
        return MakeModuleObject(entry->module);
    });
    py::object finder = scope["PluginModuleFinder"](engineId, known, build);
    // At the end of sys.meta_path, so the finders already there are asked for a name first.
    metaPath.attr("append")(finder);
    return finder;
}

void PythonScriptEngine::OnModuleRegistered(const ModuleEntry& entry) {
    AScriptEngine::OnModuleRegistered(entry);
    if (!Py_IsInitialized()) {
        throw std::logic_error("the Python script engine got module '" + entry.module->GetName() +
                               "' before its interpreter started");
    }
    const py::str shortName = FromNarrow(entry.module->GetShortName());
    const py::object finder = Finder();
    const py::object object = MakeModuleObject(entry.module);
    // find_spec asks FindEntry, so the spec is None unless GetModules() already holds this entry.
    object.attr("__spec__") = finder.attr("find_spec")(shortName);
    object.attr("__loader__") = finder;
    py::module_::import("sys").attr("modules")[shortName] = object;
    if (m_binding == Binding::Everywhere) {
        py::setattr(py::module_::import("__main__"), shortName, object);
        py::setattr(py::module_::import("builtins"), shortName, object);
    }
}

ShellEngine::ShellEngine(LumoCore::AScriptEngine& engine)
    : m_shell(*LumoCore::SessionMgr::Instance().GetShell()) {
    m_shell.SetScriptEngine(&engine);
}

ShellEngine::~ShellEngine() {
    // Clears the engine and does not bring back one set earlier.
    m_shell.SetScriptEngine(nullptr);
}

} // namespace LumoScript
