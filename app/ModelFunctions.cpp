/*
 * Checks the Python arguments of the model import and export, runs the work on the current
 * session's view and turns C++ failures into Python exceptions. Each argument has its own checker,
 * which raises TypeError for a wrong type and ValueError for a wrong value. Import runs them all
 * before the file is read. Export maps its errors itself, while those of an import pass through
 * the translator that DefineModelFunctions registers.
 */
#include "ModelFunctions.h"

#include "BenchContext.h"
#include "LumoFunction.h"
#include "MetafileProgress.h"
#include "ModelScene.h"
#include "PythonErrors.h"

#include <hoops/HoopsSystem.h>
#include <modelio/ModelFiles.h>

#include <cmath>
#include <string>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The path as the platform takes it (os.fsencode's bytes); refuses what no file can be named.
std::string PathArgument(py::handle value, const char* function) {
    const py::module_ os = py::module_::import("os");
    // Checked here so that a wrong type gives an error naming the lumo function, not one from
    // os.fspath.
    if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) &&
        !py::isinstance(value, os.attr("PathLike"))) {
        throw py::type_error(std::string(function) +
                             ": path must be a str, bytes or os.PathLike, got " + TypeName(value));
    }
    std::string path = os.attr("fsencode")(os.attr("fspath")(value)).cast<std::string>();
    // A NUL would end the name early once it is used as a C string: "a\0b" would name the file
    // "a".
    if (path.empty() || path.find('\0') != std::string::npos) {
        throw py::value_error(std::string(function) +
                              ": path must be a file name without NUL characters");
    }
    return path;
}

// Gives nullopt for None, which leaves the choice of segment to ImportModel. A key is accepted
// only if it names a segment at the time of the call.
std::optional<HC_KEY> IntoArgument(py::handle value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    // Python's bool is a kind of int, so without this test True would pass as key 1.
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr())) {
        throw py::type_error("lumo.import_model: into must be a segment key (int) or None, got " +
                             TypeName(value));
    }
    // An int too large for long long, such as 2**70, sets the flag instead of raising, and so ends
    // in the same ValueError as an unknown key.
    int overflow = 0;
    const long long key = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    bool segment = overflow == 0;
    if (segment) {
        try {
            // Called only for its exception: the contents are dropped, and invalid_argument means
            // that the key is no segment.
            hoops::ShowContents(static_cast<HC_KEY>(key));
        } catch (const std::invalid_argument&) {
            segment = false;
        }
    }
    if (!segment) {
        throw py::value_error("lumo.import_model: into " + py::repr(value).cast<std::string>() +
                              " names no segment");
    }
    return static_cast<HC_KEY>(key);
}

// The match is exact, so 'Y' or an empty str is refused like any other word.
modelio::Up UpArgument(py::handle value) {
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error("lumo.import_model: up must be a str, got " + TypeName(value));
    }
    const std::string up = value.cast<std::string>();
    if (up == "auto") {
        return modelio::Up::Auto;
    }
    if (up == "y") {
        return modelio::Up::Y;
    }
    if (up == "z") {
        return modelio::Up::Z;
    }
    throw py::value_error("lumo.import_model: up must be 'auto', 'y' or 'z', not " +
                          py::repr(value).cast<std::string>());
}

std::optional<double> ToleranceArgument(py::handle value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    // An int is as good as a float here, but a bool is refused although it is an int to Python:
    // True would mean 1.0.
    if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()))) {
        throw py::type_error("lumo.import_model: tolerance must be a number or None, got " +
                             TypeName(value));
    }
    const double tolerance = value.cast<double>();
    // Both tests are needed: NaN is not <= 0 and infinity is above 0, so only isfinite stops them.
    if (!std::isfinite(tolerance) || tolerance <= 0) {
        throw py::value_error("lumo.import_model: tolerance must be a finite number above 0, "
                              "not " +
                              py::repr(value).cast<std::string>());
    }
    return tolerance;
}

HC_KEY Import(py::handle path, py::handle into, py::handle up, py::handle tolerance) {
    const std::string file = PathArgument(path, "lumo.import_model");
    modelio::ReadOptions options;
    options.up = UpArgument(up);
    options.tolerance = ToleranceArgument(tolerance);
    options.progress = BenchProgressHook();
    // The key is looked up last, after the checks that need no scene, but still before the read,
    // so that a wrong key does not cost the reading of a large file.
    const std::optional<HC_KEY> owner = IntoArgument(into);
    return ImportModel(BenchContext::Current().session.GetHoopsView(), file, owner, options);
}

void Export(py::handle path) {
    const std::string file = PathArgument(path, "lumo.export_model");
    try {
        modelio::WriteModel(BenchContext::Current().session.GetHoopsView().GetPictureKey(), file);
    } catch (const std::invalid_argument& e) {
        // The writer's refusal of its arguments becomes a ValueError with the function's name in
        // front.
        throw py::value_error(std::string("lumo.export_model: ") + e.what());
    } catch (const std::runtime_error& e) {
        PyErr_SetString(PyExc_OSError, e.what()); // the file could not be written
        // error_already_set takes over the Python error set just before, so the two lines must
        // stay in this order.
        throw py::error_already_set();
    }
}

} // namespace

void DefineModelFunctions(py::module_& lumo) {
    // The type and its translator are made once per process. A second call reuses them, so that an
    // except clause holding the first FileFormatError still matches.
    static PyObject* formatError = nullptr;
    if (formatError == nullptr) {
        const py::tuple bases =
            py::make_tuple(py::reinterpret_borrow<py::object>(PyExc_ValueError),
                           py::reinterpret_borrow<py::object>(PyExc_RuntimeError));
        formatError = PyErr_NewExceptionWithDoc(
            "lumo.FileFormatError",
            "A model file or metafile whose content cannot be read (a ValueError, and a\n"
            "RuntimeError as a malformed metafile always was).",
            bases.ptr(), nullptr);
        // The static stays null after a failure, so a later call tries again.
        if (formatError == nullptr) {
            throw py::error_already_set();
        }
        // An exception that no clause here catches leaves the lambda again, and pybind11 offers it
        // to the next translator. The lambda needs no capture for formatError because it is
        // static.
        py::register_exception_translator([](std::exception_ptr pending) {
            try {
                if (pending) {
                    std::rethrow_exception(pending);
                }
            } catch (const modelio::ModelFileUnreadable& e) {
                PyErr_SetString(PyExc_OSError, e.what());
            } catch (const modelio::ModelFormatError& e) {
                PyErr_SetString(formatError, e.what());
            } catch (const hoops::MetafileError& e) {
                PyErr_SetString(formatError, e.what());
            }
        });
    }
    // Borrowing gives the module a reference of its own; the static keeps the one it got at
    // creation.
    lumo.attr("FileFormatError") = py::reinterpret_borrow<py::object>(formatError);
    DefineFunction(lumo, "import_model",
                   "(path: str | bytes | os.PathLike, *, into: int | None = None, "
                   "up: str = 'auto', tolerance: float | None = None) -> int",
                   "Adds the model file as a new segment below `into` (a segment key; by "
                   "default\nsegment \"1\" of the picture, made when missing) and returns its "
                   "key. up='y'\nturns a Y-up file to Z-up ('auto': glTF is Y-up, the others as "
                   "stored);\ntolerance: the CAD mesh's largest distance from the surfaces.",
                   &Import);
    DefineFunction(lumo, "export_model", "(path: str | bytes | os.PathLike) -> None",
                   "Writes the shells below the picture segment, with their colours, as .glb, "
                   ".gltf,\n.stl, .obj or .ply by the extension (replaced only once whole).",
                   &Export);
}

} // namespace LumoScript
