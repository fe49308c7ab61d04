/*
 * Turns Python objects into C++ bools, ints, wide strings and lists of unsigned 64-bit ids. A
 * converter writes its result to `out` and returns a Conversion, made by Refused when the value is
 * unsuitable or by Failed when Python raised. ConvertInt and ConvertIds both pass values through
 * IndexOf before they check the range. A refusal leaves no Python exception pending, while a
 * PythonError result leaves one for the caller to deal with. The calls change reference counts, so
 * the GIL must be held.
 */
#include "ArgumentConversion.h"

#include "TextConversion.h"

#include <climits>

namespace py = pybind11;

namespace LumoScript {

namespace {

// Takes its own reference to the culprit, which may be a temporary int from __index__ that would
// otherwise die with the converter's locals.
Conversion Refused(Conversion::Outcome outcome, PyObject* culprit, Py_ssize_t position = -1) {
    Conversion conversion;
    conversion.outcome = outcome;
    conversion.culprit = py::reinterpret_borrow<py::object>(culprit);
    conversion.position = position;
    return conversion;
}

// Has no culprit: the pending Python exception is the report.
Conversion Failed() {
    Conversion conversion;
    conversion.outcome = Conversion::Outcome::PythonError;
    return conversion;
}

// What a value gives as operator.index(value) would: null with the outcome in `refusal` when it
// is a bool, has no __index__ or its __index__ raised.
py::object IndexOf(PyObject* value, Py_ssize_t position, Conversion& refusal) {
    if (PyLong_CheckExact(value)) {
        return py::reinterpret_borrow<py::object>(value);
    }
    // bool is a subclass of int and has an __index__, so without this test True would pass as 1.
    if (PyBool_Check(value) || !PyIndex_Check(value)) {
        refusal = Refused(Conversion::Outcome::WrongType, value, position);
        return py::object();
    }
    PyObject* index = PyNumber_Index(value);
    if (index == nullptr) {
        refusal = Failed();
        return py::object();
    }
    return py::reinterpret_steal<py::object>(index);
}

// These types also pass PySequence_Check; without this test ConvertIds would read b"\x01\x02" as
// the ids 1 and 2.
bool IsText(PyObject* value) {
    return PyUnicode_Check(value) || PyBytes_Check(value) || PyByteArray_Check(value);
}

// Converts the elements of a list or tuple, or of another sequence through `item`.
template <class Item>
Conversion ConvertIdElements(Py_ssize_t size, Item&& item, std::vector<std::uint64_t>& out) {
    // Elements converted before a refusal stay in `out`, so its content counts only after success.
    out.clear();
    out.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        const py::object element = item(i);
        if (!element) {
            return Failed();
        }
        Conversion refusal;
        const py::object index = IndexOf(element.ptr(), i, refusal);
        if (!index) {
            return refusal;
        }
        const unsigned long long id = PyLong_AsUnsignedLongLong(index.ptr());
        // 2**64-1 is a valid id and equals the error value, so the pending exception decides.
        if (id == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) {
                return Failed();
            }
            // Negative and too large integers both raise OverflowError. It is cleared to become a
            // refusal: [5, -1] gives OutOfRange with culprit -1 at position 1.
            PyErr_Clear();
            return Refused(Conversion::Outcome::OutOfRange, index.ptr(), i);
        }
        out.push_back(static_cast<std::uint64_t>(id));
    }
    return Conversion();
}

} // namespace

Conversion ConvertBool(PyObject* value, bool& out) {
    if (!PyBool_Check(value)) {
        return Refused(Conversion::Outcome::WrongType, value);
    }
    out = value == Py_True;
    return Conversion();
}

Conversion ConvertInt(PyObject* value, int& out) {
    if (PyLong_CheckExact(value)) { // the usual case, without a reference to hold
        int overflow = 0;
        // An overflow sets the flag without raising, so a value such as 2**31 can fall through to
        // the general path, which reports it.
        const long number = PyLong_AsLongAndOverflow(value, &overflow);
        if (overflow == 0 && number >= INT_MIN && number <= INT_MAX) {
            out = static_cast<int>(number);
            return Conversion();
        }
    }
    Conversion refusal;
    const py::object index = IndexOf(value, -1, refusal);
    if (!index) {
        return refusal;
    }
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (number == -1 && overflow == 0 && PyErr_Occurred()) {
        return Failed();
    }
    if (overflow != 0 || number < INT_MIN || number > INT_MAX) {
        return Refused(Conversion::Outcome::OutOfRange, index.ptr());
    }
    out = static_cast<int>(number);
    return Conversion();
}

Conversion ConvertText(PyObject* value, std::wstring& out) {
    if (PyUnicode_Check(value)) {
        out = ToWide(value);
        return Conversion();
    }
    // The lookup is on the type, as os.fspath does it. Testing first keeps "not a path"
    // (WrongType) apart from an __fspath__ that raised.
    if (IsText(value) ||
        !PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__fspath__")) {
        return Refused(Conversion::Outcome::WrongType, value);
    }
    py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(value));
    if (!path) {
        return Failed();
    }
    if (PyBytes_Check(path.ptr())) {
        path = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
            PyBytes_AS_STRING(path.ptr()), PyBytes_GET_SIZE(path.ptr())));
        if (!path) {
            return Failed();
        }
    }
    out = ToWide(path);
    return Conversion();
}

Conversion ConvertIds(PyObject* value, std::vector<std::uint64_t>& out) {
    if (PyList_Check(value) || PyTuple_Check(value)) {
        // Borrowed items of a list may go if an __index__ changes the list: hold each.
        return ConvertIdElements(
            PySequence_Fast_GET_SIZE(value),
            [value](Py_ssize_t i) {
                // The size was read once at the start. If the first element's __index__ empties a
                // list of three, i = 1 fails this test instead of reading past the end.
                if (PyList_Check(value) && i >= PyList_GET_SIZE(value)) {
                    PyErr_SetString(PyExc_RuntimeError, "the list changed size during the call");
                    return py::object();
                }
                return py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(value, i));
            },
            out);
    }
    if (IsText(value) || !PySequence_Check(value)) {
        return Refused(Conversion::Outcome::WrongType, value);
    }
    const Py_ssize_t size = PySequence_Size(value);
    if (size < 0) {
        return Failed();
    }
    return ConvertIdElements(
        size,
        [value](Py_ssize_t i) {
            // PySequence_GetItem gives a new reference, hence steal; on failure it gives null with
            // the exception set, which ConvertIdElements reports as PythonError.
            return py::reinterpret_steal<py::object>(PySequence_GetItem(value, i));
        },
        out);
}

} // namespace LumoScript
