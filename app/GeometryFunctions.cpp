/*
 * Puts shells, polylines and markers from Python into a segment of the graphics system, and reads
 * such geometry and its point colours back as Python lists. An insert first converts and checks
 * all its geometry, then makes a SceneCall, resolves the segment, inserts with that segment open
 * and has the viewer record the scene. Only after that is a returned key of -1 turned into a
 * Python error. The reading functions share one key check and build new Python objects from what
 * they get.
 */
#include "GeometryFunctions.h"

#include "BenchContext.h"
#include "GeometryInput.h"
#include "LumoFunction.h"
#include "ModelScene.h"
#include "PythonErrors.h"
#include "SceneCall.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The segment geometry goes into: the key given, which must name a segment, or segment "1" of
// the HOOPS view's picture, where the scene's model stands.
HC_KEY TargetSegment(py::handle segment, const std::string& function) {
    // The view is fetched before the argument is looked at, so this call is made for an explicit
    // key as well as for None.
    Lumo::HOOPS::View3DHoops& view = BenchContext::Current().session.GetHoopsView();
    if (segment.is_none()) {
        return ModelSegment(view.GetPictureKey());
    }
    const std::string where = function + ": argument \"segment\"";
    // bool is a subclass of int in Python, so without the first test True would pass as key 1.
    if (PyBool_Check(segment.ptr()) || !PyLong_Check(segment.ptr())) {
        throw py::type_error(where + " must be an int key or None, got " + TypeName(segment));
    }
    int overflow = 0;
    // On overflow this returns -1 and sets the flag but raises no Python error, so the flag is
    // what tells 2**70 from a key given as -1.
    const long long key = PyLong_AsLongLongAndOverflow(segment.ptr(), &overflow);
    try {
        if (overflow != 0) {
            throw std::invalid_argument("outside the 64-bit range of keys");
        }
        hoops::ShowLineWeight(key); // throws for a key that names no segment
    } catch (const std::invalid_argument&) {
        // The message shows the Python object rather than the converted key, which is -1 for a
        // number outside the 64-bit range.
        throw py::value_error(where + " " + py::repr(segment).cast<std::string>() +
                              " names no segment");
    }
    return key;
}

// The segment open while geometry goes in, closed whatever happens.
class OpenedSegment {
public:
    explicit OpenedSegment(HC_KEY key) { HC_Open_Segment_By_Key(key); }
    ~OpenedSegment() { HC_Close_Segment(); }
    // A copy would close the segment a second time for a single open.
    OpenedSegment(const OpenedSegment&) = delete;
    OpenedSegment& operator=(const OpenedSegment&) = delete;
};

// Inserts into the segment and tells the viewer, which keeps the render ids of the scene.
template <class Insert> auto InsertInto(HC_KEY segment, Insert insert) {
    // The lambda is called on the spot so that its scope ends, and the segment closes, before the
    // scene is recorded. If insert throws, the segment is still closed, but the recording below is
    // skipped.
    auto result = [&] {
        const OpenedSegment open(segment);
        return insert();
    }();
    // Also runs when the insert returned -1, because Checked looks at the key only after
    // InsertInto has returned.
    BenchContext::Current().session.GetHoopsView().GetHoopsAdapter()->RecordScene();
    return result;
}

// Hands a good key straight through, so it can wrap an insert in a return statement; -1 is the one
// value taken as a refusal.
HC_KEY Checked(HC_KEY key, const std::string& function, const char* what) {
    if (key == -1) {
        throw py::value_error(function + ": the graphics system refused the " + what +
                              " (its error display says why)");
    }
    return key;
}

// A colour per point, read as points are (an (n, 3) array or a sequence of (r, g, b)), each
// level from 0 to 1; none for None.
std::vector<hoops::PointColor> ReadPointColors(py::handle object, std::size_t pointCount,
                                               const std::string& function) {
    // InsertShell takes the empty vector to mean that no colours are to be set.
    if (object.is_none()) {
        return {};
    }
    const std::string where = function + ": colors";
    // The minimum is 0 so that an empty list gets past the reading and is reported below as a
    // count that differs from the points.
    const std::vector<HC_POINT> levels = ReadPoints(object, where, 0);
    if (levels.size() != pointCount) {
        throw py::value_error(where + " holds " + std::to_string(levels.size()) +
                              (levels.size() == 1 ? " colour" : " colours") + " for the " +
                              std::to_string(pointCount) + " points (one per point)");
    }
    std::vector<hoops::PointColor> colors;
    colors.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const HC_POINT& c = levels[i];
        for (const float level : {c.x, c.y, c.z}) {
            // Byte colours end here: a row of (255, 0, 0) is read as a good point, but 255.0 is
            // above 1 and is refused. Levels are not rescaled.
            if (!(level >= 0 && level <= 1)) {
                throw py::value_error(where + "[" + std::to_string(i) + "] holds " +
                                      py::repr(py::float_(level)).cast<std::string>() +
                                      ", which is not a level from 0 to 1");
            }
        }
        colors.push_back(hoops::PointColor{c.x, c.y, c.z});
    }
    return colors;
}

// The points are read first because their number bounds the face indices and fixes how many
// colours are needed. All three arguments are read before the SceneCall is made, so bad geometry
// raises before anything is inserted.
HC_KEY InsertShell(py::handle pointsObject, py::handle facesObject, py::handle segmentObject,
                   py::handle colorsObject) {
    const std::string function = "lumo.hoops.insert_shell";
    std::vector<HC_POINT> points = ReadPoints(pointsObject, function + ": points", 1);
    std::vector<int> faces = ReadFaceList(facesObject, points.size(), function + ": faces");
    std::vector<hoops::PointColor> colors = ReadPointColors(colorsObject, points.size(), function);
    const SceneCall call(function);
    const HC_KEY segment = TargetSegment(segmentObject, function);
    // Checked as they were read: the graphics system keeps these vectors as they are.
    return Checked(InsertInto(segment,
                              [&] {
                                  // InsertInto calls this lambda once, so moving the vectors out
                                  // is allowed; neither may be used after this.
                                  const HC_KEY key = hoops::InsertCheckedShell(std::move(points),
                                                                               std::move(faces));
                                  // Colours need the key of a shell that was made. They are set
                                  // here, inside the insert, so that the viewer records the scene
                                  // after both steps.
                                  if (key != -1 && !colors.empty()) {
                                      hoops::SetShellPointColors(key, std::move(colors));
                                  }
                                  return key;
                              }),
                   function, "shell");
}

HC_KEY InsertPolyline(py::handle pointsObject, py::handle segmentObject) {
    const std::string function = "lumo.hoops.insert_polyline";
    const std::vector<HC_POINT> points = ReadPoints(pointsObject, function + ": points", 2);
    const SceneCall call(function);
    const HC_KEY segment = TargetSegment(segmentObject, function);
    return Checked(InsertInto(segment,
                              [&] {
                                  // The cast keeps the value, since ReadPoints refuses more than
                                  // INT_MAX points.
                                  return HC_Insert_Polyline(static_cast<int>(points.size()),
                                                            points.data());
                              }),
                   function, "polyline");
}

// All markers go in under one opening of the segment, and the viewer records the scene once rather
// than per marker. The keys are checked afterwards, so the loop has run for every point before a
// refused marker raises.
py::list InsertMarkers(py::handle pointsObject, py::handle segmentObject) {
    const std::string function = "lumo.hoops.insert_markers";
    const std::vector<HC_POINT> points = ReadPoints(pointsObject, function + ": points", 1);
    const SceneCall call(function);
    const HC_KEY segment = TargetSegment(segmentObject, function);
    const std::vector<HC_KEY> keys = InsertInto(segment, [&] {
        std::vector<HC_KEY> inserted;
        inserted.reserve(points.size());
        for (const HC_POINT& point : points) {
            inserted.push_back(HC_Insert_Marker(point.x, point.y, point.z));
        }
        return inserted;
    });
    // The list is made at its full length with empty slots, so each one must be filled before the
    // list goes back to Python.
    py::list result(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        result[i] = py::int_(Checked(keys[i], function, "marker"));
    }
    return result;
}

// The switch has no default, so a compiler can warn when a type is added without a name here.
// Segment leaves the switch and shares the last return.
const char* TypeText(hoops::Entity::Type type) {
    switch (type) {
    case hoops::Entity::Type::Shell:
        return "shell";
    case hoops::Entity::Type::Polyline:
        return "polyline";
    case hoops::Entity::Type::Marker:
        return "marker";
    case hoops::Entity::Type::Segment:
        break;
    }
    return "segment";
}

hoops::Geometry GeometryOf(py::handle keyObject, const std::string& function) {
    if (PyBool_Check(keyObject.ptr()) || !PyLong_Check(keyObject.ptr())) {
        throw py::type_error(function + ": argument \"key\" must be an int, got " +
                             TypeName(keyObject));
    }
    const long long key = PyLong_AsLongLong(keyObject.ptr());
    // -1 is both the failure value and a possible key, so the pending Python error decides which
    // it is.
    if (key == -1 && PyErr_Occurred()) {
        // The OverflowError must be cleared before repr calls into Python again and before another
        // error takes its place.
        PyErr_Clear();
        throw py::value_error(function + ": key " + py::repr(keyObject).cast<std::string>() +
                              " is outside the 64-bit range of keys");
    }
    try {
        return hoops::ShowGeometry(key);
    } catch (const std::invalid_argument& error) {
        // Puts the name of the Python function in front of the graphics system's own message, and
        // makes it a ValueError.
        throw py::value_error(function + ": " + error.what());
    }
}

// The points and their tuples are new Python objects, so a script that changes the list does not
// change the scene. A new insert is needed for that.
py::tuple ShowGeometry(py::handle keyObject) {
    const hoops::Geometry geometry = GeometryOf(keyObject, "lumo.hoops.show_geometry");
    py::list points(geometry.points.size());
    for (std::size_t i = 0; i < geometry.points.size(); ++i) {
        const HC_POINT& point = geometry.points[i];
        points[i] = py::make_tuple(point.x, point.y, point.z);
    }
    return py::make_tuple(TypeText(geometry.type), points, py::cast(geometry.faces));
}

// Without colours the loop does not run and the list is empty, which is how a caller tells an
// uncoloured shell from a coloured one.
py::list ShowPointColors(py::handle keyObject) {
    const hoops::Geometry geometry = GeometryOf(keyObject, "lumo.hoops.show_point_colors");
    py::list colors(geometry.pointColors.size());
    for (std::size_t i = 0; i < geometry.pointColors.size(); ++i) {
        const hoops::PointColor& c = geometry.pointColors[i];
        colors[i] = py::make_tuple(c.r, c.g, c.b);
    }
    return colors;
}

} // namespace

// The parameters in each signature text stand in the order of the C++ function's arguments, as
// with points, faces, segment and colors for InsertShell. Change the two together.
void DefineGeometryFunctions(py::module_& hoops) {
    DefineFunction(hoops, "insert_shell",
                   "(points: object, faces: object, *, segment: int | None = None, colors: "
                   "object = None) -> int",
                   "Inserts a shell and returns its key. points: an (n, 3) array (numpy float32\n"
                   "or float64, or any buffer of numbers) or a sequence of (x, y, z), finite and\n"
                   "within the range of a 32-bit float. faces: an (m, k) integer array (m faces\n"
                   "of k corners), a sequence of faces (each 3 or more point indices), or a flat\n"
                   "face list (each face's corner count, then its indices; a negative count -n\n"
                   "starts a hole of n corners in the face before it). segment: the key of the\n"
                   "segment to insert into; by default segment \"1\" of the HOOPS view's\n"
                   "picture. colors: a colour per point, read as points are, each level from 0\n"
                   "to 1, which the faces blend under \"color interpolation\" (the default).\n"
                   "Whatever is wrong is a ValueError or TypeError that says where.",
                   &InsertShell);
    DefineFunction(hoops, "insert_polyline",
                   "(points: object, *, segment: int | None = None) -> int",
                   "Inserts a polyline through 2 or more points (as insert_shell takes them)\n"
                   "and returns its key.",
                   &InsertPolyline);
    DefineFunction(hoops, "insert_markers",
                   "(points: object, *, segment: int | None = None) -> list[int]",
                   "Inserts a marker at each point (as insert_shell takes them) and returns\n"
                   "their keys, in order.",
                   &InsertMarkers);
    DefineFunction(hoops, "show_geometry",
                   "(key: int) -> tuple[str, list[tuple[float, float, float]], list[int]]",
                   "What the graphics system holds for a shell, polyline or marker: its type\n"
                   "('shell', 'polyline' or 'marker'), its points and, for a shell, its face\n"
                   "list (each face's corner count, then its indices).",
                   &ShowGeometry);
    DefineFunction(hoops, "show_point_colors", "(key: int) -> list[tuple[float, float, float]]",
                   "The colours at the points of a shell, one (r, g, b) per point; empty when\n"
                   "its points carry none (and for a polyline or marker).",
                   &ShowPointColors);
}

} // namespace LumoScript
