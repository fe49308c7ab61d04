// What a picture draws, gathered from the segments with their inherited attributes, in the
// vertex layouts the renderer uploads.
#pragma once

#include "ImagePasses.h"
#include "ViewMath.h"

#include <hoops/hc.h>

#include <array>
#include <cstdint>
#include <vector>

namespace hoops::render::detail {

struct FaceVertex {
    float position[3];
    float normal[3];
    float color[3];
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

    bool drawsLike(const Range& o) const {
        return width == o.width && cullBackFaces == o.cullBackFaces &&
               frontClockwise == o.frontClockwise && depthTested == o.depthTested &&
               antiAliased == o.antiAliased;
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

struct DrawList {
    std::vector<FaceVertex> faceVertices;
    std::vector<std::uint32_t> faceIndices;  // triangles
    std::vector<Range> faceRanges;           // over faceIndices
    std::vector<ColoredVertex> lineVertices; // pairs (GL_LINES)
    std::vector<Range> lineRanges;
    std::vector<ColoredVertex> pointVertices; // line corners and markers
    std::vector<Range> pointRanges;
    int samples = 0; // multisampling of faces asked for
    Shadow shadow;
};

// What culling by size needs: where points land in a picture of that size.
struct ScreenProjection {
    Matrix viewProjection{};
    int width = 1;
    int height = 1;
};

// The picture's driver options, read from the segment itself.
PictureOptions PictureOptionsOf(HC_KEY segment);

// Gathers everything in the segment and below, as seen by the projection (for the culling
// heuristics). Throws std::invalid_argument for a key that names no segment.
DrawList CollectDrawList(HC_KEY segment, const ScreenProjection& screen);

} // namespace hoops::render::detail
