// What a picture draws, gathered from the segments with their inherited attributes, in the
// vertex layouts the renderer uploads.
#pragma once

#include "ImagePasses.h"
#include "ViewMath.h"

#include <hoops/hc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace hoops::render::detail {

struct FaceVertex {
    float position[3];
    float normal[3];
    float color[4]; // alpha: 1 - the colour's transmission
};

struct ColoredVertex {
    float position[3];
    float color[3];
};

// A run of elements drawn with one state.
struct Range {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    float width = 1;             // lines and points: pixels
    bool cullBackFaces = false;  // faces only
    bool frontClockwise = false; // faces only: "polygon handedness = left"
    bool depthTested = true;     // off under "no hidden surfaces": drawn in order over all
    bool antiAliased = false;    // lines and points only
    bool screenDoor = false;     // faces only: see-through faces drawn as a stipple
    bool cornerLit = false;      // faces only: lit at the corners ("gouraud"), else per pixel
    bool screenLinear = false;   // faces only: "no perspective correction"
    float displacement = 0;      // pushed back by this many steps of depth
    float depthNear = 0;         // "depth range": the part of the depth buffer drawn into
    float depthFar = 1;

    bool drawsLike(const Range& o) const {
        return width == o.width && cullBackFaces == o.cullBackFaces &&
               frontClockwise == o.frontClockwise && depthTested == o.depthTested &&
               antiAliased == o.antiAliased && screenDoor == o.screenDoor &&
               cornerLit == o.cornerLit && screenLinear == o.screenLinear &&
               displacement == o.displacement && depthNear == o.depthNear && depthFar == o.depthFar;
    }
};

struct Shadow {
    bool on = false;
    std::array<float, 4> plane{0, 0, 1, 0};
    std::array<float, 3> light{0, 0, 1};
    float blurring = 0;
    float opacity = 0.6f;
    std::array<float, 3> color{0.5f, 0.5f, 0.5f};
};

// "atmospheric attenuation": towards the background from hither to yon, distances along the
// line of sight; unset ends are the nearest and farthest of the scene.
struct Fog {
    bool on = false;
    std::optional<float> hither;
    std::optional<float> yon;
};

// "simple reflection": the faces mirrored in the plane (by default the floor of the model's
// bounds), laid under the model at an opacity, blurred by that many pixels and, with fading,
// thinning out with the distance from the plane.
struct Reflection {
    bool on = false;
    std::array<float, 4> plane{0, 0, 1, 0}; // unit normal, towards the model
    float opacity = 0.5f;
    float blurring = 0;
    bool fading = false;
};

// "shadow map": the key light's cast shadows on the model and on the ground under it, from a
// depth map of that many texels a side, each point's light the share of samples (a square of
// texels round it) that see the light.
struct ShadowMap {
    bool on = false;
    int resolution = 1024;
    int samples = 4;
};

// "hidden surface removal algorithm = hidden line": a picture of lines, the shells' edges among
// them; faces hide what is behind them but are not drawn unless "hidden line options = (render
// faces)" says so; with "visibility" the hidden lines are drawn too, dimmed.
struct HiddenLine {
    bool on = false;
    bool renderFaces = false;
    bool showHidden = false;
};

struct DrawList {
    std::vector<FaceVertex> faceVertices;
    std::vector<std::uint32_t> faceIndices;   // triangles: opaque, then blended (see-through)
    std::vector<Range> faceRanges;            // the opaque ones, over faceIndices
    std::vector<Range> blendedRanges;         // the see-through ones, sorted when drawn
    std::vector<ColoredVertex> lineVertices;  // each point of a polyline, each corner of an edge
    std::vector<std::uint32_t> lineIndices;   // pairs (GL_LINES) into lineVertices
    std::vector<Range> lineRanges;            // over lineIndices
    std::vector<ColoredVertex> pointVertices; // line corners and markers
    std::vector<Range> pointRanges;
    int samples = 0; // multisampling of faces asked for
    Shadow shadow;
    Fog fog;
    HiddenLine hiddenLine;
    Reflection reflection;
    ShadowMap shadowMap;
    // "transparency = (depth peeling layers = N)": the see-through faces drawn by depth
    // peeling, at most N layers of them; 0: sorted, farthest first.
    int peelLayers = 0;
    bool localViewer = false; // highlights seen from the eye, not along the line of sight
    float lightScale = 1;     // "light scaling": the lights (and highlights) times this
    bool usedScreen = false;  // culling by size left things out by the screen's projection
    // The box round the face vertices (min, then max), none without faces.
    std::optional<std::array<std::array<float, 3>, 2>> faceBox;
};

// "image scale = (sx, sy)": the picture magnified about its centre; "screen range = (left,
// right, bottom, top)", each from -1 to 1 across the window: the picture drawn in that part of
// it, the rest background. Read from the picture segment; a range with no area, or a scale of
// 0, is drawn as if it were not set.
struct Framing {
    std::array<float, 2> scale{1, 1};
    std::array<float, 4> range{-1, 1, -1, 1};
};

Framing FramingOf(HC_KEY segment);

// What culling by size needs: where points land in a picture of that size.
struct ScreenProjection {
    Matrix viewProjection{};
    int width = 1;
    int height = 1;
};

// The picture's driver options, read from the segment itself.
PictureOptions PictureOptionsOf(HC_KEY segment);

// Where a gathered list's vertices and indices go, once their numbers are known: arrays of
// those sizes, which the gather fills (from several threads), or none for the list's own
// vectors.
class ListStorage {
public:
    struct Sizes {
        std::size_t faceVertices, faceIndices, lineVertices, lineIndices, pointVertices;
    };
    struct Arrays {
        FaceVertex* faceVertices;
        std::uint32_t* faceIndices;
        ColoredVertex* lineVertices;
        std::uint32_t* lineIndices;
        ColoredVertex* pointVertices;
    };
    // `list` holds everything else by then but the face box and the reflection's plane (made
    // from what is written): its ranges and options.
    virtual std::optional<Arrays> Allocate(const Sizes& sizes, const DrawList& list) = 0;

protected:
    ~ListStorage() = default;
};

// A large shell of an earlier gather where its vertices and indices are (a shell's points and
// faces never change under its key; its point colours may): a later gather copies it from there
// instead of tessellating it again, as long as it inherits the same attributes and is the same.
struct KeptShell {
    std::uint64_t style = 0;    // the latest attribute revision of the segments it inherits from
    std::uint64_t geometry = 0; // the shell's own revision (GeometryView::revision)
    // Where its arrays start, and how long they are: face vertices, face indices, line
    // vertices, line indices, point vertices.
    std::array<std::size_t, 5> first{};
    std::array<std::size_t, 5> count{};
    // Its ranges, from its own starts.
    std::vector<Range> faceRanges, blendedRanges, lineRanges, pointRanges;
    std::optional<std::array<std::array<float, 3>, 2>> faceBox;
};

struct KeptShells {
    std::unordered_map<HC_KEY, KeptShell> shells;
    // The arrays they are in (while a gather reads them).
    const FaceVertex* faceVertices = nullptr;
    const std::uint32_t* faceIndices = nullptr;
    const ColoredVertex* lineVertices = nullptr;
    const std::uint32_t* lineIndices = nullptr;
    const ColoredVertex* pointVertices = nullptr;
};

// Gathers everything in the segment and below, as seen by the projection (for the culling
// heuristics), its vertices and indices into the storage if it takes them; copies the shells
// that `earlier` holds from there, and notes the large ones in `made` for the next gather.
// Throws std::invalid_argument for a key that names no segment.
DrawList CollectDrawList(HC_KEY segment, const ScreenProjection& screen,
                         ListStorage* storage = nullptr, const KeptShells* earlier = nullptr,
                         KeptShells* made = nullptr);

// How many shells gathers have tessellated in this process (ShellsTessellated()).
std::uint64_t TessellatedShells();

} // namespace hoops::render::detail
