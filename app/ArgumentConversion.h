// One converter per kind of command value, from a Python object to the C++ value a property
// takes. As pybind11's casters do, a converter reports by its result whether it could convert;
// it throws nothing itself, and the caller builds the message, so a call that succeeds builds
// none.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace LumoScript {

struct Conversion {
    enum class Outcome {
        Converted,
        WrongType,  // `culprit` is of a type the kind does not take
        OutOfRange, // `culprit` is an integer outside the kind's range
        PythonError // converting raised in Python (an __index__ or __fspath__ that failed)
    };
    Outcome outcome = Outcome::Converted;
    // The value, or the element of a sequence, that was refused; for OutOfRange the integer
    // (what __index__ gave).
    pybind11::object culprit;
    // The position of the refused element in a sequence, or -1.
    Py_ssize_t position = -1;

    explicit operator bool() const { return outcome == Outcome::Converted; }
};

// A Python bool (not an int).
Conversion ConvertBool(PyObject* value, bool& out);
// Any object with __index__ (as operator.index takes it) but a bool, within 32 bits.
Conversion ConvertInt(PyObject* value, int& out);
// A str, or an os.PathLike whose path is a str (or bytes, decoded as os.fsdecode does).
Conversion ConvertText(PyObject* value, std::wstring& out);
// Any sequence but a text (str, bytes, bytearray) of objects with __index__ (not bools) in
// 0..2**64-1.
Conversion ConvertIds(PyObject* value, std::vector<std::uint64_t>& out);

} // namespace LumoScript
