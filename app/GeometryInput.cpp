/*
 * Turns Python objects into the point and face vectors that geometry is inserted from, refusing
 * bad input with an error that names the position. An object with the buffer protocol is read
 * straight from its memory: its format gives an Element, and a switch on that picks the template
 * instance that loops over the numbers. Other objects are read item by item as Python sequences.
 * Whatever form the faces come in, they leave as one flat list, each face's corner count followed
 * by its indices. The caller passes the text that starts each message, and the number of points
 * read beforehand, which bounds the indices.
 */
#include "GeometryInput.h"

#include "PythonErrors.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <type_traits>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The number types the templates below are instantiated for. A new one needs a case in ElementOf
// and in each of the three switches that dispatch on it, and IsInteger must class it rightly.
enum class Element { Float32, Float64, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64 };

// The element type of a buffer in native or little-endian order (this machine's), from its
// struct format and item size; none for anything else.
std::optional<Element> ElementOf(const py::buffer_info& info) {
    std::string format = info.format;
    // These three prefixes all mean this machine's byte order. The big-endian marks > and ! are
    // left in place, so "<f" becomes "f", while ">f" stays two characters long and is refused
    // below.
    if (!format.empty() && (format[0] == '@' || format[0] == '=' || format[0] == '<')) {
        format.erase(0, 1);
    }
    // This also turns away structured items and repeated ones such as "3f", which are not single
    // numbers.
    if (format.size() != 1) {
        return std::nullopt;
    }
    const char code = format[0];
    // The item size decides the width because a letter alone does not: "l" is 4 or 8 bytes
    // depending on the platform and the prefix.
    const auto size = static_cast<std::size_t>(info.itemsize);
    if (code == 'f' && size == 4) {
        return Element::Float32;
    }
    if (code == 'd' && size == 8) {
        return Element::Float64;
    }
    if (std::strchr("bhilqn", code) != nullptr) {
        switch (size) {
        case 1:
            return Element::Int8;
        case 2:
            return Element::Int16;
        case 4:
            return Element::Int32;
        case 8:
            return Element::Int64;
        default:
            return std::nullopt;
        }
    }
    if (std::strchr("BHILQN", code) != nullptr) {
        switch (size) {
        case 1:
            return Element::UInt8;
        case 2:
            return Element::UInt16;
        case 4:
            return Element::UInt32;
        case 8:
            return Element::UInt64;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool IsInteger(Element element) {
    // Whatever is not one of the two floats counts as an integer, so a further non-integer type
    // must be named here.
    return element != Element::Float32 && element != Element::Float64;
}

// Writes the shape as Python prints a tuple: (4, 3) for two dimensions, and (5,) with its trailing
// comma for one.
std::string ShapeText(const py::buffer_info& info) {
    std::string text = "(";
    for (std::size_t i = 0; i < info.shape.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(info.shape[i]);
    }
    return text + (info.shape.size() == 1 ? ",)" : ")");
}

// Copies the bytes because a strided buffer may place a number at an address not aligned for T,
// where reading through a T pointer would be undefined.
template <class T> T Load(const char* address) {
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

// 17 significant digits tell any two doubles apart, so the message shows the exact value refused;
// 0.1 appears as 0.10000000000000001.
std::string NumberText(double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

// The error for a coordinate that cannot be kept, out of line from the loops reading points.
[[noreturn]] void RefuseCoordinate(double value, const std::string& where, std::size_t point) {
    // NaN and the infinities are told apart first, so the second message is left for finite values
    // that are too large, such as 1e39.
    if (!std::isfinite(value)) {
        throw py::value_error(where + "[" + std::to_string(point) + "] holds " + NumberText(value) +
                              ", which is not a finite number");
    }
    throw py::value_error(where + "[" + std::to_string(point) + "] holds " + NumberText(value) +
                          ", beyond the range of a 32-bit float");
}

// A coordinate as the graphics system keeps it; refused when it is not finite or beyond the
// range of a 32-bit float (checked before the conversion, which would be undefined then). One
// comparison passes every good value: it fails for NaN too.
inline float Coordinate(double value, const std::string& where, std::size_t point) {
    if (std::fabs(value) <= static_cast<double>(FLT_MAX)) [[likely]] {
        return static_cast<float>(value);
    }
    // This call does not return, which is why no return statement follows it.
    RefuseCoordinate(value, where, point);
}

// Fills points, which the caller has already sized to the number of rows; the second dimension
// must be 3, as ReadPoints checks.
template <class T>
void ReadPointRows(const py::buffer_info& info, const std::string& where,
                   std::vector<HC_POINT>& points) {
    const auto* base = static_cast<const char*>(info.ptr);
    // Strides are in bytes and can be negative, as in a reversed numpy view, so they are kept
    // signed.
    const py::ssize_t rowStride = info.strides[0];
    const py::ssize_t columnStride = info.strides[1];
    // For float64 this means a row stride of 24 and a column stride of 8, with no gaps between the
    // numbers.
    if (rowStride == 3 * static_cast<py::ssize_t>(sizeof(T)) &&
        columnStride == static_cast<py::ssize_t>(sizeof(T))) {
        // C-contiguous, as most arrays are: read as one run of numbers.
        const auto* values = static_cast<const T*>(info.ptr);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const T* row = values + 3 * i;
            points[i] = HC_POINT{Coordinate(static_cast<double>(row[0]), where, i),
                                 Coordinate(static_cast<double>(row[1]), where, i),
                                 Coordinate(static_cast<double>(row[2]), where, i)};
        }
        return;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The row number is made signed before it meets the stride, which may be negative. In a
        // column-major float64 array of 4 rows the row stride is 8 and the column stride 32, so
        // row 1 starts at byte 8, with its y at 40 and its z at 72.
        const char* row = base + static_cast<py::ssize_t>(i) * rowStride;
        points[i] =
            HC_POINT{Coordinate(static_cast<double>(Load<T>(row)), where, i),
                     Coordinate(static_cast<double>(Load<T>(row + columnStride)), where, i),
                     Coordinate(static_cast<double>(Load<T>(row + 2 * columnStride)), where, i)};
    }
}

// The type is chosen once per buffer, so the loops in ReadPointRows run without a test per number.
// Integer arrays are accepted as points too.
void ReadPointBuffer(const py::buffer_info& info, Element element, const std::string& where,
                     std::vector<HC_POINT>& points) {
    switch (element) {
    case Element::Float32:
        ReadPointRows<float>(info, where, points);
        break;
    case Element::Float64:
        ReadPointRows<double>(info, where, points);
        break;
    case Element::Int8:
        ReadPointRows<std::int8_t>(info, where, points);
        break;
    case Element::Int16:
        ReadPointRows<std::int16_t>(info, where, points);
        break;
    case Element::Int32:
        ReadPointRows<std::int32_t>(info, where, points);
        break;
    case Element::Int64:
        ReadPointRows<std::int64_t>(info, where, points);
        break;
    case Element::UInt8:
        ReadPointRows<std::uint8_t>(info, where, points);
        break;
    case Element::UInt16:
        ReadPointRows<std::uint16_t>(info, where, points);
        break;
    case Element::UInt32:
        ReadPointRows<std::uint32_t>(info, where, points);
        break;
    case Element::UInt64:
        ReadPointRows<std::uint64_t>(info, where, points);
        break;
    }
}

// With a minimum of 0 the first test never fails. The upper limit is there because the graphics
// system is given counts as int.
void CheckCount(std::size_t count, std::size_t minimum, const std::string& where) {
    if (count < minimum) {
        throw py::value_error(where + " holds " + std::to_string(count) +
                              (count == 1 ? " point" : " points") + ", fewer than the " +
                              std::to_string(minimum) + " needed");
    }
    if (count > static_cast<std::size_t>(INT_MAX)) {
        throw py::value_error(where + " holds " + std::to_string(count) +
                              " points, more than the graphics system takes at once (" +
                              std::to_string(INT_MAX) + ")");
    }
}

std::vector<HC_POINT> ReadPointSequence(py::handle object, const std::string& where,
                                        std::size_t minimum) {
    // A str is a sequence as well, and is named here as the wrong type instead of failing on its
    // first character.
    if (!PySequence_Check(object.ptr()) || PyUnicode_Check(object.ptr()) ||
        PyBytes_Check(object.ptr())) {
        throw py::type_error(where + " must be an (n, 3) array or a sequence of (x, y, z), got " +
                             TypeName(object));
    }
    const py::sequence rows = py::reinterpret_borrow<py::sequence>(object);
    const std::size_t count = rows.size();
    CheckCount(count, minimum, where);
    std::vector<HC_POINT> points(count);
    for (std::size_t i = 0; i < count; ++i) {
        const py::object row = rows[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        // The order matters: py::len raises its own error for an object without a length, such as
        // a plain number, so the sequence test has to come first.
        if (!PySequence_Check(row.ptr()) || PyUnicode_Check(row.ptr()) || py::len(row) != 3) {
            throw py::value_error(at + " must be a sequence of 3 numbers (x, y, z), got " +
                                  py::repr(row).cast<std::string>());
        }
        float xyz[3];
        for (int j = 0; j < 3; ++j) {
            const py::object item = row[py::int_(j)];
            // Accepts whatever Python can turn into a float, so ints and numpy scalars work as
            // well as floats. A result of -1.0 is a failure only when a Python error is pending.
            const double value = PyFloat_AsDouble(item.ptr());
            if (value == -1.0 && PyErr_Occurred()) {
                // Python's error is dropped in favour of one that names the row.
                PyErr_Clear();
                throw py::type_error(at + " must hold numbers, got " + TypeName(item));
            }
            xyz[j] = Coordinate(value, where, i);
        }
        points[i] = HC_POINT{xyz[0], xyz[1], xyz[2]};
    }
    return points;
}

// An integer of a buffer as 64 bits; an unsigned one beyond that range is beyond any index, so
// it is kept out of range rather than wrapped.
template <class T> std::int64_t Widen(T value) {
    // Only an 8-byte unsigned type can exceed the signed range. In a flat face list a wrapped
    // 2**64 - 3 would read as -3, a hole of three corners; as INT64_MAX it is refused.
    if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
        return value > static_cast<T>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
    } else {
        return static_cast<std::int64_t>(value);
    }
}

// The integers of a 1-D buffer, widened to 64 bits.
template <class T> void LoadIntegers(const py::buffer_info& info, std::vector<std::int64_t>& out) {
    const auto* base = static_cast<const char*>(info.ptr);
    // Follows the stride, so a slice such as a[::2] or a reversed view is read in the order Python
    // shows it. The values are appended to out.
    for (py::ssize_t i = 0; i < info.shape[0]; ++i) {
        out.push_back(Widen(Load<T>(base + i * info.strides[0])));
    }
}

void LoadIntegerBuffer(const py::buffer_info& info, Element element,
                       std::vector<std::int64_t>& out) {
    switch (element) {
    case Element::Int8:
        LoadIntegers<std::int8_t>(info, out);
        break;
    case Element::Int16:
        LoadIntegers<std::int16_t>(info, out);
        break;
    case Element::Int32:
        LoadIntegers<std::int32_t>(info, out);
        break;
    case Element::Int64:
        LoadIntegers<std::int64_t>(info, out);
        break;
    case Element::UInt8:
        LoadIntegers<std::uint8_t>(info, out);
        break;
    case Element::UInt16:
        LoadIntegers<std::uint16_t>(info, out);
        break;
    case Element::UInt32:
        LoadIntegers<std::uint32_t>(info, out);
        break;
    case Element::UInt64:
        LoadIntegers<std::uint64_t>(info, out);
        break;
    // ReadFaceBuffer refuses floats before it calls this, so these cases only keep the switch
    // complete.
    case Element::Float32:
    case Element::Float64:
        break;
    }
}

std::int64_t IndexOf(py::handle item, const std::string& at) {
    // bool has to be named because PyNumber_Index accepts it: True would become index 1.
    if (PyBool_Check(item.ptr()) || PyFloat_Check(item.ptr())) {
        throw py::type_error(at + " must be an int, got " + TypeName(item));
    }
    // Takes any object with __index__, numpy integers among them. The result is a new reference,
    // so it is stolen rather than borrowed.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
    if (!index) {
        PyErr_Clear();
        throw py::type_error(at + " must be an int, got " + TypeName(item));
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0) {
        // Held at the end of the range instead of raising here: 10**30 becomes INT64_MAX, and
        // CheckIndex then refuses it with the position in its message.
        return overflow > 0 ? INT64_MAX : INT64_MIN;
    }
    return value;
}

// The message gives the last valid index as pointCount - 1, so it needs at least one point;
// InsertShell makes sure of that by reading points with a minimum of 1.
void CheckIndex(std::int64_t index, std::size_t pointCount, const std::string& at) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= pointCount) {
        throw py::value_error(at + " is " + std::to_string(index) + ", which names none of the " +
                              std::to_string(pointCount) + " points (0 to " +
                              std::to_string(pointCount - 1) + ")");
    }
}

// A flat face list, checked: counts of 3 or more corners, holes only after a face, each face
// complete, every index a point.
std::vector<int> CheckFlatFaceList(const std::vector<std::int64_t>& flat, std::size_t pointCount,
                                   const std::string& where) {
    // With 7 points, the list 4 0 1 2 3 -3 4 5 6 is a face of four corners at position 0, after
    // which i is 5, then a hole of three corners, after which i is 9 and the loop ends.
    std::vector<int> list;
    list.reserve(flat.size());
    std::size_t i = 0;
    bool anyFace = false;
    while (i < flat.size()) {
        const std::int64_t count = flat[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        const std::int64_t corners = count < 0 ? -count : count;
        // Refuses 0, 1 and 2 and their negatives. It also means that i moves on by at least 4 each
        // time round.
        if (corners < 3) {
            throw py::value_error(at + " is " + std::to_string(count) +
                                  ": a face (or, negative, a hole) has 3 or more corners");
        }
        // Once there has been one face this stays satisfied, so several holes may follow the same
        // face.
        if (count < 0 && !anyFace) {
            throw py::value_error(at + " is " + std::to_string(count) +
                                  ": a hole must follow the face it is in");
        }
        // Compared with what is left rather than added to i, so a huge count cannot overflow the
        // sum. As i is below the size, the right side does not wrap: for 3 0 1 it is 2, and 3
        // corners are refused.
        if (static_cast<std::uint64_t>(corners) > flat.size() - i - 1) {
            throw py::value_error(at + " is " + std::to_string(count) + ", but only " +
                                  std::to_string(flat.size() - i - 1) + " indices follow it");
        }
        list.push_back(static_cast<int>(count));
        for (std::int64_t k = 1; k <= corners; ++k) {
            const std::size_t position = i + static_cast<std::size_t>(k);
            // The position named is the one in the flat list, counts included, so a script can
            // look it up directly.
            CheckIndex(flat[position], pointCount, where + "[" + std::to_string(position) + "]");
            list.push_back(static_cast<int>(flat[position]));
        }
        anyFace = anyFace || count > 0;
        i += static_cast<std::size_t>(corners) + 1;
    }
    return list;
}

// The rows of an (m, k) array: faces of k corners each, given without their counts.
template <class T>
std::vector<int> ReadFaceRows(const py::buffer_info& info, std::size_t pointCount,
                              const std::string& where) {
    const auto faces = static_cast<std::size_t>(info.shape[0]);
    const auto corners = static_cast<std::size_t>(info.shape[1]);
    // Each face takes one number more than its corners: 2 triangles make 8 numbers, a 3 before
    // each set of three indices. The size is exact, and both loops below fill it through out
    // without growing the list.
    std::vector<int> list(faces * (corners + 1));
    const auto* base = static_cast<const char*>(info.ptr);
    // For int32 triangles this means strides of 4 and 12 bytes. Any other layout takes the slower
    // loop at the end.
    const bool contiguous = info.strides[1] == static_cast<py::ssize_t>(sizeof(T)) &&
                            info.strides[0] == static_cast<py::ssize_t>(corners * sizeof(T));
    int* out = list.data();
    if (contiguous) { // as most arrays are: one run of indices, read without strides
        const auto* indices = static_cast<const T*>(info.ptr);
        for (std::size_t f = 0; f < faces; ++f) {
            *out++ = static_cast<int>(corners);
            for (std::size_t k = 0; k < corners; ++k) {
                const std::int64_t index = Widen(indices[f * corners + k]);
                // Tested here first so that the text of the position is built only for a bad
                // index. CheckIndex applies the same limits, so it throws whenever it is reached,
                // and the cast to int below sees only good indices.
                if (static_cast<std::uint64_t>(index) >= pointCount) {
                    CheckIndex(index, pointCount,
                               where + "[" + std::to_string(f) + "][" + std::to_string(k) + "]");
                }
                *out++ = static_cast<int>(index);
            }
        }
        return list;
    }
    for (std::size_t f = 0; f < faces; ++f) {
        // As with points, the face number is made signed because the stride may be negative.
        const char* row = base + static_cast<py::ssize_t>(f) * info.strides[0];
        *out++ = static_cast<int>(corners);
        for (std::size_t k = 0; k < corners; ++k) {
            const std::int64_t index =
                Widen(Load<T>(row + static_cast<py::ssize_t>(k) * info.strides[1]));
            // One unsigned comparison refuses negative indices too.
            if (static_cast<std::uint64_t>(index) >= pointCount) {
                CheckIndex(index, pointCount,
                           where + "[" + std::to_string(f) + "][" + std::to_string(k) + "]");
            }
            *out++ = static_cast<int>(index);
        }
    }
    return list;
}

// Like ReadPointBuffer, this picks the type once so that the loops over the indices need no test
// for it.
std::vector<int> ReadFaceRowBuffer(const py::buffer_info& info, Element element,
                                   std::size_t pointCount, const std::string& where) {
    switch (element) {
    case Element::Int8:
        return ReadFaceRows<std::int8_t>(info, pointCount, where);
    case Element::Int16:
        return ReadFaceRows<std::int16_t>(info, pointCount, where);
    case Element::Int32:
        return ReadFaceRows<std::int32_t>(info, pointCount, where);
    case Element::Int64:
        return ReadFaceRows<std::int64_t>(info, pointCount, where);
    case Element::UInt8:
        return ReadFaceRows<std::uint8_t>(info, pointCount, where);
    case Element::UInt16:
        return ReadFaceRows<std::uint16_t>(info, pointCount, where);
    case Element::UInt32:
        return ReadFaceRows<std::uint32_t>(info, pointCount, where);
    case Element::UInt64:
        return ReadFaceRows<std::uint64_t>(info, pointCount, where);
    // Not reached from ReadFaceBuffer, which has already refused floats; the empty list below is
    // there for these cases.
    case Element::Float32:
    case Element::Float64:
        break;
    }
    return {};
}

// Counts the numbers in the list, not the faces: 2 faces of 4 corners make 10.
void CheckListLength(std::size_t length, const std::string& where) {
    if (length > static_cast<std::size_t>(INT_MAX)) {
        throw py::value_error(where + " makes a face list of " + std::to_string(length) +
                              " numbers, more than the graphics system takes at once");
    }
}

std::vector<int> ReadFaceBuffer(const py::buffer_info& info, std::size_t pointCount,
                                const std::string& where) {
    const std::optional<Element> element = ElementOf(info);
    // The type is checked before the shape, so an empty numpy.array([]), which is float64, gives a
    // TypeError and not the message about holding no face.
    if (!element || !IsInteger(*element)) {
        throw py::type_error(where + " must hold integers, got items of format '" + info.format +
                             "'");
    }
    if (info.ndim != 1 && info.ndim != 2) {
        throw py::value_error(where +
                              " must be an (m, k) array of faces or a flat face list, "
                              "got the shape " +
                              ShapeText(info));
    }
    // One dimension means a flat face list, where counts and indices are mixed. The values are
    // widened to 64 bits first, so one checker serves every integer type and the sequence route
    // too.
    if (info.ndim == 1) {
        std::vector<std::int64_t> values;
        values.reserve(static_cast<std::size_t>(info.size));
        LoadIntegerBuffer(info, *element, values);
        return CheckFlatFaceList(values, pointCount, where);
    }
    // An array of shape (0, 3) passes and makes an empty list, which ReadFaceList then refuses.
    if (info.shape[1] < 3) {
        throw py::value_error(where +
                              " must have the shape (m, k) with k of 3 or more "
                              "corners per face, got " +
                              ShapeText(info));
    }
    // Done before ReadFaceRows allocates the list, so an array with too many faces is refused
    // without asking for that memory.
    CheckListLength(static_cast<std::size_t>(info.shape[0]) *
                        (static_cast<std::size_t>(info.shape[1]) + 1),
                    where);
    return ReadFaceRowBuffer(info, *element, pointCount, where);
}

std::vector<int> ReadFaceSequence(py::handle object, std::size_t pointCount,
                                  const std::string& where) {
    if (!PySequence_Check(object.ptr()) || PyUnicode_Check(object.ptr())) {
        throw py::type_error(where +
                             " must be an (m, k) array, a sequence of faces or a face "
                             "list, got " +
                             TypeName(object));
    }
    const py::sequence items = py::reinterpret_borrow<py::sequence>(object);
    // An empty sequence has no first item to look at below, so it has to leave here; ReadFaceList
    // reports it.
    if (items.empty()) {
        return {};
    }
    const py::object first = items[0];
    // The first item settles the form for the whole sequence. A list among the numbers of a flat
    // list is then refused by IndexOf, and a number among faces by the test in the loop below.
    if (!PySequence_Check(first.ptr())) { // a flat face list
        std::vector<std::int64_t> flat;
        flat.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            flat.push_back(IndexOf(items[i], where + "[" + std::to_string(i) + "]"));
        }
        return CheckFlatFaceList(flat, pointCount, where);
    }
    // Unlike the rows of an array, these faces may differ in length: (0, 1, 2) and (0, 2, 3, 4)
    // become 3 0 1 2 4 0 2 3 4. The count is taken from the length, so it is positive, and holes
    // can be given only in a flat list.
    std::vector<int> list;
    for (std::size_t f = 0; f < items.size(); ++f) {
        const py::object face = items[f];
        const std::string at = where + "[" + std::to_string(f) + "]";
        // As for points, the sequence test must come before the length is asked for.
        if (!PySequence_Check(face.ptr()) || PyUnicode_Check(face.ptr()) || py::len(face) < 3) {
            throw py::value_error(at + " must be a sequence of 3 or more point indices, got " +
                                  py::repr(face).cast<std::string>());
        }
        const py::sequence corners = py::reinterpret_borrow<py::sequence>(face);
        list.push_back(static_cast<int>(corners.size()));
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const std::string cornerAt = at + "[" + std::to_string(k) + "]";
            const std::int64_t index = IndexOf(corners[k], cornerAt);
            CheckIndex(index, pointCount, cornerAt);
            list.push_back(static_cast<int>(index));
        }
        // Checked after each face, so reading stops at the face that takes the list over the
        // limit.
        CheckListLength(list.size(), where);
    }
    return list;
}

} // namespace

std::vector<HC_POINT> ReadPoints(py::handle object, const std::string& where, std::size_t minimum) {
    // Buffers are tried first because a numpy array would pass as a sequence too, and reading it
    // that way would make a Python object for each number.
    if (!PyObject_CheckBuffer(object.ptr())) {
        return ReadPointSequence(object, where, minimum);
    }
    // The numbers are not copied here: info refers to the object's own memory and holds the buffer
    // until it is destroyed, so it must outlive the reading below.
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(object).request();
    const std::optional<Element> element = ElementOf(info);
    // A buffer of an unsupported type, such as float16, is refused here and not tried again as a
    // sequence.
    if (!element) {
        throw py::type_error(where + " must hold numbers (float32, float64 or integers), got " +
                             "items of format '" + info.format + "'");
    }
    // The number of dimensions is tested first, because shape[1] exists only when there are at
    // least two.
    if (info.ndim != 2 || info.shape[1] != 3) {
        throw py::value_error(where + " must have the shape (n, 3), got " + ShapeText(info));
    }
    const auto count = static_cast<std::size_t>(info.shape[0]);
    // Comes before the vector is made, so a count outside the limits is refused without
    // allocating.
    CheckCount(count, minimum, where);
    std::vector<HC_POINT> points(count);
    ReadPointBuffer(info, *element, where, points);
    return points;
}

// The buffer requested in the call is a temporary that lives until the whole expression ends, so
// the memory stays held while ReadFaceBuffer reads it.
std::vector<int> ReadFaceList(py::handle object, std::size_t pointCount, const std::string& where) {
    std::vector<int> list =
        PyObject_CheckBuffer(object.ptr())
            ? ReadFaceBuffer(py::reinterpret_borrow<py::buffer>(object).request(), pointCount,
                             where)
            : ReadFaceSequence(object, pointCount, where);
    // Every route returns an empty list when it finds no face, so this one test covers them all,
    // and a caller gets at least one face.
    if (list.empty()) {
        throw py::value_error(where + " holds no face");
    }
    return list;
}

} // namespace LumoScript
