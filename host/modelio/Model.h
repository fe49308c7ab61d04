// Model files in and out of the graphics system (library modelio, built on Linux with
// OpenCASCADE and the Open Asset Import Library): a file is read whole into a Model, checked,
// and only then put into segments, so that a file that cannot be read changes no segment.
#pragma once

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(MODELIO_BUILD)
#define MODELIO_API __declspec(dllexport)
#else
#define MODELIO_API __declspec(dllimport)
#endif
#else
#define MODELIO_API __attribute__((visibility("default")))
#endif

namespace modelio {

// A file that is missing or cannot be opened or read: "cannot read the model \"<path>\":
// <reason>".
class MODELIO_API ModelFileUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file its library cannot read, or whose content is no model: no geometry, indices out of
// range, coordinates that are not finite, a node tree that refers to itself, an unknown
// extension: "<path>: <the library's or the check's reason>".
class MODELIO_API ModelFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A shell as HC_Insert_Shell takes it: its points, and for each face its point count and
// point indices.
struct Mesh {
    std::vector<HC_POINT> points;
    std::vector<int> faces;
};

// A node of the model: a segment with its colour, its shells and its lines, and the nodes
// below it.
struct Node {
    std::string name; // as the file has it; made valid and unique when segments are made
    std::optional<hoops::Rgb> color;     // the faces'
    std::optional<hoops::Rgb> lineColor; // the lines'
    std::vector<Mesh> meshes;
    std::vector<std::vector<HC_POINT>> lines; // polylines (a CAD part's edges)
    bool edgesAsLines = false; // the lines are the shells' feature edges: their edges stay off
    std::vector<Node> children;
};

struct Model {
    Node root;
};

// Puts the model into a new subsegment of `owner` named after the root (made unique among
// the owner's subsegments) and returns its key. Node names become segment names: a name that
// cannot name a segment ("", ".", one with '/' or control characters) is mended, and a name
// used twice among siblings gets " 2", " 3", ... The model must be checked (CheckModel).
MODELIO_API HC_KEY InsertModel(const Model& model, HC_KEY owner);
// The same, handing the model's points and face lists to the graphics system instead of
// copying them (the meshes are left empty): for a model read to be shown, and no more.
MODELIO_API HC_KEY InsertModel(Model&& model, HC_KEY owner);

// Throws ModelFormatError (naming `source`) for a model with no geometry, a face list that does
// not fit its points, a coordinate that is not finite, or nodes nested deeper than `maxDepth`.
MODELIO_API void CheckModel(const Model& model, const std::string& source, int maxDepth);

// Merges points at the same position into one, so that faces that met only by position share
// their points (and smooth shading runs across them).
MODELIO_API void WeldPoints(Mesh& mesh);

} // namespace modelio
