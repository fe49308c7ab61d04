// Small helpers for the errors the bench raises in Python itself.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace LumoScript {

// pybind11 has no C++ type for OverflowError; this raises one with the message.
[[noreturn]] inline void RaiseOverflow(const std::string& message) {
    PyErr_SetString(PyExc_OverflowError, message.c_str());
    throw pybind11::error_already_set();
}

// The Python type name of a value, as messages show it ("float", "NoneType").
inline std::string TypeName(pybind11::handle value) {
    return Py_TYPE(value.ptr())->tp_name;
}

} // namespace LumoScript
