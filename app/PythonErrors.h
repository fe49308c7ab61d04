// The errors the bench raises in Python itself, and how C++ exceptions become Python errors.
#pragma once

#include <textforms/ShownText.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace LumoScript {

// pybind11 has no C++ type for OverflowError; this raises one with the message.
[[noreturn]] inline void RaiseOverflow(const std::string& message) {
    PyErr_SetString(PyExc_OverflowError, message.c_str());
    throw pybind11::error_already_set();
}

// The Python type name of a value, as messages show it ("str", "float", "NoneType").
inline std::string TypeName(pybind11::handle value) {
    return Py_TYPE(value.ptr())->tp_name;
}

// repr(value) for a message. An int too long for Python to write in decimal (beyond
// sys.get_int_max_str_digits()) is shown by its size instead: "an int of 16610 bits".
std::string ShownRepr(pybind11::handle value);

// The most characters of one value a message shows (a value from a script may be megabytes
// long): as many as textforms::ShownText keeps of any text from outside.
inline constexpr std::size_t kShownValueLength = textforms::kShownTextLength;

// A name from a script for a message: the UTF-8 bytes of its first kShownValueLength
// characters (lone surrogates, which no UTF-8 text holds, as the bytes Python's "surrogatepass"
// gives them), for the infrastructure to quote and escape by its one rule, and its length.
struct ShownBytes {
    std::string bytes;
    std::size_t characters = 0;
};
ShownBytes ShownNameBytes(pybind11::handle name);

// Sets the Python error for the C++ exception being handled, as a function bound by pybind11
// would raise it. Call it only inside a catch block, for code that Python calls directly.
void SetPythonErrorFromCurrentException() noexcept;

// Registers the translator of the command infrastructure's call errors: a call that does not
// fit the command's declaration raises TypeError, an integer out of range OverflowError.
void RegisterCallErrorTranslator();

} // namespace LumoScript
