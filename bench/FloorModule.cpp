// The floors of the Python benchmarks: a pybind11 function taking one int and doing nothing
// (the floor of a Python call into C++); the same through the C API alone (METH_FASTCALL, no
// argument conversion), with the direct HC_ sequence of a line-width command timed in this
// process, which together are the least a command call from Python can cost; and
// copy_and_check, the least work a checked insert of a shell from numpy arrays must do (the
// floor of lumo.hoops.insert_shell).
#include <hoops/hc.h>

#include <pybind11/pybind11.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace py = pybind11;

namespace {

// Copies C-contiguous float64 (n, 3) points to 32-bit floats, checking that each is finite and
// within range, and int64 (m, k) faces to a face list with each face's count, checking every
// index; returns the sizes so that nothing is optimised away.
py::tuple CopyAndCheck(const py::buffer& pointsObject, const py::buffer& facesObject) {
    const py::buffer_info points = pointsObject.request();
    const py::buffer_info faces = facesObject.request();
    if (points.format != "d" || points.ndim != 2 || points.shape[1] != 3 || faces.ndim != 2 ||
        faces.itemsize != 8) {
        throw std::invalid_argument("copy_and_check takes float64 (n, 3) and int64 (m, k)");
    }
    const auto count = static_cast<std::size_t>(points.shape[0]);
    const auto* in = static_cast<const double*>(points.ptr);
    std::vector<float> copied(count * 3);
    for (std::size_t i = 0; i < count * 3; ++i) {
        const double value = in[i];
        if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
            throw std::invalid_argument("not finite");
        }
        copied[i] = static_cast<float>(value);
    }
    const auto rows = static_cast<std::size_t>(faces.shape[0]);
    const auto corners = static_cast<std::size_t>(faces.shape[1]);
    const auto* indices = static_cast<const std::int64_t*>(faces.ptr);
    std::vector<int> list(rows * (corners + 1));
    std::size_t out = 0;
    for (std::size_t f = 0; f < rows; ++f) {
        list[out++] = static_cast<int>(corners);
        for (std::size_t k = 0; k < corners; ++k) {
            const std::int64_t index = indices[f * corners + k];
            if (index < 0 || static_cast<std::size_t>(index) >= count) {
                throw std::invalid_argument("index out of range");
            }
            list[out++] = static_cast<int>(index);
        }
    }
    return py::make_tuple(copied.size(), list.size());
}

PyObject* FastcallNoop(PyObject* /*self*/, PyObject* const* /*args*/, Py_ssize_t count) {
    if (count != 1) {
        PyErr_SetString(PyExc_TypeError, "fastcall_noop takes one argument");
        return nullptr;
    }
    Py_RETURN_NONE;
}

// The direct HC_ sequence once per call from Python, through the C API (METH_FASTCALL, the
// picture key as its one argument): what the graphics system's calls cost when each is made
// from the interpreter's loop, as a command's are, rather than in a tight C++ loop.
PyObject* FastcallDirectOnce(PyObject* /*self*/, PyObject* const* args, Py_ssize_t count) {
    if (count != 1) {
        PyErr_SetString(PyExc_TypeError, "fastcall_direct_once takes one argument");
        return nullptr;
    }
    const long long picture = PyLong_AsLongLong(args[0]);
    if (picture == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    HC_Open_Segment_By_Key(static_cast<HC_KEY>(picture));
    HC_Set_Line_Weight(3);
    HC_Close_Segment();
    Py_RETURN_TRUE;
}

// Nanoseconds per call of what Hoops.SetLineWidth(3) asks of the graphics system, in a C++
// loop over the same segment.
double DirectSequenceNs(HC_KEY picture, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        HC_Open_Segment_By_Key(picture);
        HC_Set_Line_Weight(3);
        HC_Close_Segment();
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

// Through void (*)(), as the C API's own tables cast a fastcall function to PyCFunction.
PyMethodDef fastcallNoop{"fastcall_noop",
                         reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(FastcallNoop)),
                         METH_FASTCALL, "Takes one argument through the C API and does nothing."};

PyMethodDef fastcallDirectOnce{
    "fastcall_direct_once",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(FastcallDirectOnce)), METH_FASTCALL,
    "HC_Open_Segment_By_Key(picture), HC_Set_Line_Weight(3), HC_Close_Segment() through the C "
    "API."};

} // namespace

PYBIND11_MODULE(lumo_bench_floor, module) {
    module.doc() = "The floors of the Python benchmarks.";
    module.def(
        "noop", [](int) {}, "Takes one int and does nothing.");
    PyObject* fastcall = PyCFunction_New(&fastcallNoop, nullptr);
    if (fastcall == nullptr) {
        throw py::error_already_set();
    }
    module.add_object("fastcall_noop", py::reinterpret_steal<py::object>(fastcall));
    PyObject* directOnce = PyCFunction_New(&fastcallDirectOnce, nullptr);
    if (directOnce == nullptr) {
        throw py::error_already_set();
    }
    module.add_object("fastcall_direct_once", py::reinterpret_steal<py::object>(directOnce));
    module.def("direct_sequence_ns", &DirectSequenceNs,
               "ns per call of HC_Open_Segment_By_Key, HC_Set_Line_Weight(3), HC_Close_Segment.");
    module.def("copy_and_check", &CopyAndCheck,
               "Copies and checks a shell's float64 points and int64 faces, as an insert must.");
}
