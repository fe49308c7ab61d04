#include "PythonErrors.h"

#include <orbcommands/CommandRunner.h>

#include <algorithm>
#include <exception>

namespace py = pybind11;

namespace LumoScript {

ShownBytes ShownNameBytes(py::handle name) {
    const py::str text(name);
    ShownBytes shown;
    shown.characters = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text.ptr()));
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

void SetPythonErrorFromCurrentException() noexcept {
    namespace detail = py::detail;
    try {
        if (detail::apply_exception_translators(
                detail::get_local_internals().registered_exception_translators)) {
            return;
        }
        if (detail::apply_exception_translators(
                detail::get_internals().registered_exception_translators)) {
            return;
        }
    } catch (...) {
    }
    PyErr_SetString(PyExc_SystemError, "an exception escaped the exception translators");
}

void RegisterCallErrorTranslator() {
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) {
                std::rethrow_exception(pending);
            }
        } catch (const CommandCallError& error) {
            PyErr_SetString(error.GetReason() == CommandCallError::Reason::OutOfRange
                                ? PyExc_OverflowError
                                : PyExc_TypeError,
                            error.what());
        }
    });
}

} // namespace LumoScript
