// The floors of the Python benchmarks: a pybind11 function taking one int and doing nothing
// (the floor of a Python call into C++), and copy_and_check, the least work a checked insert of
// a shell from numpy arrays must do (the floor of lumo.hoops.insert_shell).
#include <pybind11/pybind11.h>

#include <cfloat>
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

} // namespace

PYBIND11_MODULE(lumo_bench_floor, module) {
    module.doc() = "The floors of the Python benchmarks.";
    module.def(
        "noop", [](int) {}, "Takes one int and does nothing.");
    module.def("copy_and_check", &CopyAndCheck,
               "Copies and checks a shell's float64 points and int64 faces, as an insert must.");
}
