// lumo.hoops.insert_shell, insert_polyline and insert_markers: geometry from Python buffers
// (numpy arrays) or sequences into a segment of the graphics system; and show_geometry, what
// it holds for one of them.
#pragma once

#include <pybind11/pybind11.h>

namespace LumoScript {

// Adds the four functions to lumo.hoops.
void DefineGeometryFunctions(pybind11::module_& hoops);

} // namespace LumoScript
