/*
 * Carries errors from C++ to Python and puts script values into a form that messages can hold.
 * ShownRepr and ShownNameBytes do the latter and may themselves throw a Python error. Exceptions
 * are mapped on two routes, a catch-all for code that Python calls directly and a translator for
 * functions bound by pybind11; both use SetCallError, so a command call error has the same Python
 * type on either.
 */
#include "PythonErrors.h"

#include "MetafileProgress.h"

#include <hoops/HoopsSystem.h>
#include <orbcommands/CommandRunner.h>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

namespace py = pybind11;

namespace LumoScript {

std::string ShownRepr(py::handle value) {
    if (PyObject* text = PyObject_Repr(value.ptr())) {
        return py::reinterpret_steal<py::str>(text).cast<std::string>();
    }
    // Other failures of repr are passed on. For 10**5000, past Python's default limit of 4300
    // digits, the text becomes "an int of 16610 bits".
    if (!PyLong_Check(value.ptr()) || !PyErr_ExceptionMatches(PyExc_ValueError)) {
        throw py::error_already_set();
    }
    PyErr_Clear();
    return "an int of " + py::str(value.attr("bit_length")()).cast<std::string>() + " bits";
}

ShownBytes ShownNameBytes(py::handle name) {
    const py::str text(name);
    ShownBytes shown;
    shown.characters = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text.ptr()));
    // The cut is made in characters before encoding, so it cannot split a multi-byte UTF-8
    // sequence. The full length stays in the result, which shows whether something was cut.
    const Py_ssize_t kept = std::min<Py_ssize_t>(PyUnicode_GET_LENGTH(text.ptr()),
                                                 static_cast<Py_ssize_t>(kShownValueLength));
    const py::object head =
        py::reinterpret_steal<py::object>(PyUnicode_Substring(text.ptr(), 0, kept));
    if (!head) {
        throw py::error_already_set();
    }
    const py::object bytes = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(head.ptr(), "utf-8", "surrogatepass"));
    if (!bytes) {
        throw py::error_already_set();
    }
    shown.bytes.assign(PyBytes_AS_STRING(bytes.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())));
    return shown;
}

namespace {

void SetCallError(const CommandCallError& error) {
    PyErr_SetString(error.GetReason() == CommandCallError::Reason::OutOfRange ? PyExc_OverflowError
                                                                              : PyExc_TypeError,
                    error.what());
}

} // namespace

// The kinds a command or the bench throws, mapped as the translators registered with pybind11
// map them for the functions it binds (the bench's own below, then pybind11's defaults), so an
// error reads the same whichever way Python called the code.
void SetPythonErrorFromCurrentException() noexcept {
    try {
        // Rethrows the exception being handled so that its type can be matched below; with none in
        // flight, this would end the process.
        throw;
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const CommandCallError& error) {
        SetCallError(error);
    } catch (const hoops::MetafileInterrupted& interrupted) {
        RaiseMetafileInterrupted(interrupted);
    } catch (const std::bad_alloc& error) {
        PyErr_SetString(PyExc_MemoryError, error.what());
    } catch (const std::out_of_range& error) {
        // The standard types from here to range_error do not derive from one another, so their
        // order is free, but they must stand before std::exception, which would turn them into
        // RuntimeError.
        PyErr_SetString(PyExc_IndexError, error.what());
    } catch (const std::overflow_error& error) {
        PyErr_SetString(PyExc_OverflowError, error.what());
    } catch (const std::invalid_argument& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::domain_error& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::length_error& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::range_error& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "Caught an unknown exception!");
    }
}

void RegisterCallErrorTranslator() {
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) {
                std::rethrow_exception(pending);
            }
        } catch (const CommandCallError& error) {
            // Other exceptions leave the lambda, and pybind11 then tries its next translator.
            SetCallError(error);
        }
    });
}

} // namespace LumoScript
