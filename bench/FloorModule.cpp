// The floor of a Python call into C++: a pybind11 function taking one int and doing nothing.
// The round-trip script imports it into the bench's own interpreter.
#include <pybind11/pybind11.h>

PYBIND11_MODULE(lumo_bench_floor, module) {
    module.doc() = "The floor of a Python call into C++, for the benchmarks.";
    module.def(
        "noop", [](int) {}, "Takes one int and does nothing.");
}
