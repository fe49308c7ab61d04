// What a picture builds from the scene, the draw list and its GL buffers, kept with the context
// while the graphics system says the scene is unchanged, so that a later picture of the same
// scene neither walks the segments nor uploads again.
#pragma once

#include "DrawList.h"
#include "GlObjects.h"

#include <hoops/hc.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace hoops::render::detail {

Buffer upload(GLenum kind, const void* data, std::size_t bytes);

template <class Vertex> Buffer upload(GLenum kind, const std::vector<Vertex>& data) {
    return upload(kind, data.data(), data.size() * sizeof(Vertex));
}

VertexArray newVertexArray();

// GL takes an offset into the bound buffer in the place of a pointer.
inline const void* bufferOffset(std::size_t offset) {
    return reinterpret_cast<const void*>(offset); // NOLINT(performance-no-int-to-ptr): GL's form
}

void attribute(GLuint index, int size, std::size_t stride, std::size_t offset);

// Lines or points in GL buffers of at most the largest buffer each (the driver fails on larger
// ones), each with a vertex array: vertices first up to first + count of the draw list (for
// lines: of its line indices).
struct Piece {
    Buffer vertices;
    Buffer indices; // lines that fit one buffer: all the vertices, drawn by their indices
    VertexArray array;
    std::size_t first = 0;
    std::size_t count = 0;
};

std::vector<Piece> uploadPieces(const std::vector<ColoredVertex>& vertices, std::size_t maxBytes);

// Lines that fit the largest buffer in one piece, drawn by their indices; others in pieces of
// the vertices of their pairs.
std::vector<Piece> uploadLines(const std::vector<ColoredVertex>& vertices,
                               const std::vector<std::uint32_t>& indices, std::size_t maxBytes);

// Draws what of the range lies in each piece: draw(first in the piece, count), the piece's
// vertex array bound.
template <class Draw>
void drawInPieces(const std::vector<Piece>& pieces, const Range& range, Draw draw) {
    for (const Piece& piece : pieces) {
        const std::size_t begin = std::max<std::size_t>(range.first, piece.first);
        const std::size_t end = std::min<std::size_t>(std::size_t{range.first} + range.count,
                                                      piece.first + piece.count);
        if (begin < end) {
            glBindVertexArray(piece.array.get());
            draw(static_cast<GLint>(begin - piece.first), static_cast<GLsizei>(end - begin));
        }
    }
}

// Draws the lines of the range (positions in the draw list's line indices), the pieces'
// vertex arrays bound in turn.
void drawLines(const std::vector<Piece>& pieces, const Range& range);

// The draw list in GL buffers, each with a vertex array of its layout.
struct Geometry {
    Buffer faceVertices, faceIndices;
    VertexArray faces;
    std::vector<Piece> lines, points;

    Geometry() = default;
    Geometry(const DrawList& list, std::size_t maxBufferBytes);
};

// The sphere round the faces' bounds: the shadow map's view and its ground.
struct Bounds {
    std::array<float, 3> centre{0, 0, 0};
    float radius = 0;
    float floor = 0; // the lowest z
};

// Of the list's face box; all zero without faces.
Bounds boundsOf(const DrawList& list);

// A box, min then max.
using Box = std::pair<HC_POINT, HC_POINT>;

struct KeptScene {
    // The vertices and indices themselves are freed once the driver has its copy, unless
    // `vertices` says a later picture reads them.
    DrawList list;
    Geometry geometry;
    Bounds faceBounds;
    bool faces = false; // the list has face vertices
    // The bounds of everything in the segment and below, as the graphics system keeps them.
    std::optional<Box> box;
    // The list keeps its vertices: see-through faces are sorted for each camera, fading
    // reflections measure their reach, and fog without ends reaches from the nearest vertex to
    // the farthest.
    bool vertices = false;
    // How long its arrays are, and its large shells in them, for the next gather to copy.
    ListStorage::Sizes sizes{};
    KeptShells shells;
};

// One kept scene: that of the last picture. Deleted with the context, whose GL objects it holds.
class SceneCache {
public:
    // The scene of the segment as the picture draws it: the kept one while the graphics system's
    // revisions say nothing in the segment or below it has changed since it was built (and, if
    // it culled by size, the screen is the same), else built and uploaded anew.
    const KeptScene& Use(HC_KEY segment, const ScreenProjection& screen,
                         std::size_t maxBufferBytes);

private:
    std::unique_ptr<KeptScene> m_scene;
    HC_KEY m_segment = 0;
    std::uint64_t m_revision = 0;
    std::size_t m_maxBufferBytes = 0;
    ScreenProjection m_screen;
};

// How many scenes have been built and uploaded in this process (SceneUploads()).
void CountUpload();

} // namespace hoops::render::detail
