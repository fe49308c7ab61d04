/*
 * Generates Python source around a native function, so that Python itself parses the signature and
 * fills in defaults before the call reaches C++.
 */
#include "LumoFunction.h"

#include <pybind11/eval.h>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The signature is compiled twice: a stub yields the parameter names, then the real body forwards
// them, so "(path, width=800)" gives "return _native(path, width)".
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

} // namespace

py::object MakeLumoFunction(const py::module_& module, const char* name, const char* signature,
                            const char* doc, const py::cpp_function& native) {
    // A fresh namespace per call keeps the maker out of the module's attributes.
    py::dict scope;
    py::exec(kFunctionMakerCode, scope);
    return scope["_lumo_function"](module.attr("__name__"), name, signature, doc, native);
}

} // namespace LumoScript
