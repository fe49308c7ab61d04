/*
 * Imports the package lumo from a given folder, with its core taken from memory instead of from a
 * file. ImportLumoPackage checks the folder, fills the core, hands it to a Python finder put on
 * sys.meta_path and only then imports, so that the package's own import of lumo._core meets a
 * finished module. Python must be running by then.
 */
#include "LumoPackage.h"

#include "LumoModule.h"

#include <pybind11/eval.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The finder leaves lumo itself to Python's path search, limited to one folder, and is its own
// loader for lumo._core. Its exec_module does nothing because the core is filled before the finder
// gets it.
const char* const kFinderCode = R"(
import importlib.machinery

class LumoPackageFinder:
    def __init__(self, parent, core):
        self._parent = parent
        self._core = core

    def __repr__(self):
        return f"<lumo-script package lumo in {self._parent!r}>"

    def find_spec(self, name, path=None, target=None):
        if name == "lumo":
            return importlib.machinery.PathFinder.find_spec(name, [self._parent])
        if name == "lumo._core":
            return importlib.machinery.ModuleSpec(name, self, origin="built-in")
        return None

    def create_module(self, spec):
        return self._core

    def exec_module(self, module):
        pass
)";

PyModuleDef g_coreDefinition = {PyModuleDef_HEAD_INIT,
                                "lumo._core",
                                "The core of lumo, built into lumo-script.",
                                -1,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};

} // namespace

// Works on the text of the path alone, so links are not followed: /opt/x/bin/lumo-script gives
// /opt/x/python.
std::filesystem::path LumoPackageParent(const std::filesystem::path& program) {
    return (program.parent_path().parent_path() / "python").lexically_normal();
}

py::module_ ImportLumoPackage(const std::filesystem::path& parent) {
    // With the error code, a folder that cannot be looked into counts as missing instead of
    // throwing filesystem_error.
    std::error_code error;
    if (!std::filesystem::is_regular_file(parent / "lumo" / "__init__.py", error)) {
        throw std::runtime_error("cannot find the package lumo in '" + parent.string() +
                                 "' (no lumo/__init__.py there)");
    }
    try {
        py::module_ core = py::module_::create_extension_module(
            g_coreDefinition.m_name, g_coreDefinition.m_doc, &g_coreDefinition);
        DefineCoreModule(core);
        py::dict scope;
        py::exec(kFinderCode, scope);
        // A path may hold bytes that are not UTF-8; fsdecode carries them into the str, where a
        // plain conversion would fail.
        const py::object decodedParent =
            py::module_::import("os").attr("fsdecode")(py::bytes(parent.string()));
        py::module_::import("sys")
            .attr("meta_path")
            .attr("insert")(0, scope["LumoPackageFinder"](decodedParent, core));
        return py::module_::import("lumo");
    } catch (py::error_already_set& failure) {
        // The message is taken while Python's error is still at hand.
        throw std::runtime_error("cannot import the package lumo from '" + parent.string() +
                                 "': " + failure.what());
    }
}

} // namespace LumoScript
