/*
 * Builds Python functions with readable signatures by running a small Python maker, which wraps
 * the given C++ function and names its module without the "._core" ending.
 */
#include "LumoFunction.h"

#include <pybind11/eval.h>

#include <string>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The signature runs twice: on an empty function, from which inspect lists the parameter names,
// then on the real one. For "(key: int, text: str) -> None" the real body is "return _native(key,
// text)".
const char* const kFunctionMakerCode = R"(
def _lumo_function(module_name, name, signature, doc, native):
    import inspect, os, pathlib
    scope = {"os": os, "pathlib": pathlib}
    exec(f"def {name}{signature}: pass", scope)
    parameters = inspect.signature(scope.pop(name)).parameters
    scope["_native"] = native
    source = f"def {name}{signature}:\n    return _native({', '.join(parameters)})\n"
    exec(compile(source, f"<{module_name}>", "exec"), scope)
    function = scope[name]
    function.__module__ = module_name
    function.__doc__ = doc
    return function
)";

// The core's functions are the package's (lumo.snapshot, not lumo._core.snapshot): so help(),
// reprs and pickling name them.
py::str PublicModuleName(const py::module_& module) {
    const std::string name = module.attr("__name__").cast<std::string>();
    const std::string core = "._core";
    // "lumo._core" becomes "lumo"; "lumo.hoops" lacks the ending and stays whole.
    if (name.size() > core.size() &&
        name.compare(name.size() - core.size(), core.size(), core) == 0) {
        return name.substr(0, name.size() - core.size());
    }
    return name;
}

} // namespace

py::object MakeLumoFunction(const py::module_& module, const char* name, const char* signature,
                            const char* doc, const py::cpp_function& native) {
    py::dict scope;
    py::exec(kFunctionMakerCode, scope);
    return scope["_lumo_function"](PublicModuleName(module), name, signature, doc, native);
}

} // namespace LumoScript
