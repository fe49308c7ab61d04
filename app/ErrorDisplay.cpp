#include "ErrorDisplay.h"

#include <hoops/HoopsSystem.h>

#include <pybind11/pybind11.h>

#include <cstdio>
#include <string>

namespace py = pybind11;

namespace LumoScript {

namespace {

// One display line to sys.stderr. The text is the graphics system's bytes; what is not UTF-8
// is shown as \xHH. Any error on the way leaves Python's state as it was.
void WriteDisplayLine(const std::string& line) noexcept {
    try {
        const py::gil_scoped_acquire gil;
        const py::error_scope pending;
        try {
            const py::object stream = py::module_::import("sys").attr("stderr");
            if (!stream.is_none()) {
                stream.attr("write")(py::bytes(line).attr("decode")("utf-8", "backslashreplace"));
                return;
            }
        } catch (const py::error_already_set&) {
            // falls back to standard error below
        }
    } catch (...) {
        // as below
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

ErrorDisplayThroughPython::ErrorDisplayThroughPython() {
    hoops::SetErrorDisplay(&WriteDisplayLine);
}

ErrorDisplayThroughPython::~ErrorDisplayThroughPython() {
    hoops::SetErrorDisplay(nullptr);
}

} // namespace LumoScript
