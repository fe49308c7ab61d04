// Points and face lists handed in from Python, read and checked in C++: any object with the
// buffer protocol (numpy arrays of float32 or float64, int32 or int64, strided or not) is read
// in one pass without a Python call per element; other sequences are read item by item.
// Every error names the function, the argument and what is wrong where.
#pragma once

#include <hoops/hc.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

namespace LumoScript {

// An (n, 3) array of finite numbers within the range of a 32-bit float, or a sequence of n
// sequences of 3 numbers, with n at least `minimum`. `where` is "<function>: points".
// Raises TypeError for what holds no numbers, ValueError for a wrong shape, count or value.
std::vector<HC_POINT> ReadPoints(pybind11::handle object, const std::string& where,
                                 std::size_t minimum);

// The faces of a shell over `pointCount` points, as the face list HC_Insert_Shell takes: an
// (m, k) integer array (m faces of k corners each, k at least 3), a sequence of faces (each a
// sequence of 3 or more point indices), or a flat face list in the graphics system's own form
// (for each face its corner count, then its indices; a negative count -n a hole of n corners
// in the face before it). Every index must name one of the points; at least one face.
std::vector<int> ReadFaceList(pybind11::handle object, std::size_t pointCount,
                              const std::string& where);

} // namespace LumoScript
