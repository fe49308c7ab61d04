// lumo's functions as Python functions with a real signature: parameter names, types and
// defaults, as inspect.signature and help() show them, around the C++ function, which is
// handed its arguments by position in that order.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

namespace LumoScript {

// The Python function `name` of `module`, with Python's text for its signature (e.g.
// "(path: str | os.PathLike, width: int = 800) -> pathlib.Path"; the names os and pathlib may
// be used) and its doc text, calling `native`.
pybind11::object MakeLumoFunction(const pybind11::module_& module, const char* name,
                                  const char* signature, const char* doc,
                                  const pybind11::cpp_function& native);

// Defines module.<name> so.
template <class Native>
void DefineFunction(pybind11::module_& module, const char* name, const char* signature,
                    const char* doc, Native&& native) {
    const pybind11::cpp_function function(std::forward<Native>(native), pybind11::name(name));
    module.attr(name) = MakeLumoFunction(module, name, signature, doc, function);
}

} // namespace LumoScript
