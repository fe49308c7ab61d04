#include "KeptScene.h"

#include <hoops/HoopsSystem.h>
#include <render/Render.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hoops::render::detail {

// Counted for the tests (SceneUploads).
std::atomic<std::uint64_t> g_uploads{0};

namespace {

// Shells cannot be cut into pieces (their triangles point at vertices anywhere): one that does
// not fit in the largest buffer is refused before the driver sees it.
void requireFits(std::size_t bytes, std::size_t maxBytes, const char* what) {
    if (bytes > maxBytes) {
        throw std::runtime_error("cannot render: the shells' " + std::string(what) + " need " +
                                 std::to_string(bytes) + " bytes, more than the " +
                                 std::to_string(maxBytes) + " of the largest buffer");
    }
}

} // namespace

Buffer upload(GLenum kind, const void* data, std::size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    Buffer buffer(name);
    glBindBuffer(kind, name);
    glBufferData(kind, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return buffer;
}

VertexArray newVertexArray() {
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    glBindVertexArray(name);
    return VertexArray(name);
}

void attribute(GLuint index, int size, std::size_t stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          bufferOffset(offset));
}

std::vector<Piece> uploadPieces(const std::vector<ColoredVertex>& vertices, std::size_t maxBytes) {
    // Whole pairs in each, so that no line of GL_LINES is cut.
    const std::size_t perPiece = std::max<std::size_t>(2, maxBytes / sizeof(ColoredVertex) / 2 * 2);
    std::vector<Piece> pieces;
    for (std::size_t first = 0; first < vertices.size(); first += perPiece) {
        Piece piece;
        piece.first = first;
        piece.count = std::min(perPiece, vertices.size() - first);
        piece.array = newVertexArray();
        piece.vertices =
            upload(GL_ARRAY_BUFFER, vertices.data() + first, piece.count * sizeof(ColoredVertex));
        attribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
        attribute(1, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::vector<Piece> uploadLines(const std::vector<ColoredVertex>& vertices,
                               const std::vector<std::uint32_t>& indices, std::size_t maxBytes) {
    if (indices.empty()) {
        return {};
    }
    if (vertices.size() * sizeof(ColoredVertex) > maxBytes ||
        indices.size() * sizeof(std::uint32_t) > maxBytes) {
        // Each pair's two vertices, written out, in pieces of whole pairs.
        std::vector<ColoredVertex> pairs;
        pairs.reserve(indices.size());
        for (std::uint32_t index : indices) {
            pairs.push_back(vertices[index]);
        }
        return uploadPieces(pairs, maxBytes);
    }
    Piece piece;
    piece.count = indices.size();
    piece.array = newVertexArray();
    piece.vertices = upload(GL_ARRAY_BUFFER, vertices);
    piece.indices = upload(GL_ELEMENT_ARRAY_BUFFER, indices);
    attribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
    attribute(1, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
    std::vector<Piece> pieces;
    pieces.push_back(std::move(piece));
    return pieces;
}

void drawLines(const std::vector<Piece>& pieces, const Range& range) {
    for (const Piece& piece : pieces) {
        const std::size_t begin = std::max<std::size_t>(range.first, piece.first);
        const std::size_t end = std::min<std::size_t>(std::size_t{range.first} + range.count,
                                                      piece.first + piece.count);
        if (begin >= end) {
            continue;
        }
        glBindVertexArray(piece.array.get());
        const auto count = static_cast<GLsizei>(end - begin);
        if (piece.indices.get() != 0) {
            glDrawElements(GL_LINES, count, GL_UNSIGNED_INT,
                           bufferOffset(begin * sizeof(std::uint32_t)));
        } else {
            glDrawArrays(GL_LINES, static_cast<GLint>(begin - piece.first), count);
        }
    }
}

Geometry::Geometry(const DrawList& list, std::size_t maxBufferBytes) {
    requireFits(list.faceVertices.size() * sizeof(FaceVertex), maxBufferBytes, "vertices");
    requireFits(list.faceIndices.size() * sizeof(std::uint32_t), maxBufferBytes, "triangles");
    faces = newVertexArray();
    faceVertices = upload(GL_ARRAY_BUFFER, list.faceVertices);
    faceIndices = upload(GL_ELEMENT_ARRAY_BUFFER, list.faceIndices);
    attribute(0, 3, sizeof(FaceVertex), offsetof(FaceVertex, position));
    attribute(1, 3, sizeof(FaceVertex), offsetof(FaceVertex, normal));
    attribute(2, 4, sizeof(FaceVertex), offsetof(FaceVertex, color));
    lines = uploadLines(list.lineVertices, list.lineIndices, maxBufferBytes);
    points = uploadPieces(list.pointVertices, maxBufferBytes);
    glBindVertexArray(0);
    CheckGl("uploading the geometry");
}

Bounds boundsOf(const std::vector<FaceVertex>& vertices) {
    Bounds b;
    if (vertices.empty()) {
        return b;
    }
    std::array<float, 3> low{vertices[0].position[0], vertices[0].position[1],
                             vertices[0].position[2]};
    std::array<float, 3> high = low;
    for (const FaceVertex& v : vertices) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], v.position[axis]);
            high[axis] = std::max(high[axis], v.position[axis]);
        }
    }
    float squared = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        b.centre[axis] = (low[axis] + high[axis]) / 2;
        squared += (high[axis] - low[axis]) * (high[axis] - low[axis]) / 4;
    }
    b.radius = std::sqrt(squared);
    b.floor = low[2];
    return b;
}

namespace {

bool sameScreen(const ScreenProjection& a, const ScreenProjection& b) {
    return a.width == b.width && a.height == b.height && a.viewProjection == b.viewProjection;
}

template <class T> void release(std::vector<T>& vector) {
    std::vector<T>().swap(vector);
}

// Fog without both ends reaches from the nearest vertex to the farthest, for each camera.
bool fogNeedsVertices(const Fog& fog) {
    return fog.on && (!fog.hither || !fog.yon);
}

} // namespace

const KeptScene& SceneCache::Use(HC_KEY segment, const ScreenProjection& screen,
                                 std::size_t maxBufferBytes) {
    const std::uint64_t revision = SegmentRevisions(segment).subtree;
    if (m_scene && m_segment == segment && m_revision == revision &&
        m_maxBufferBytes == maxBufferBytes &&
        (!m_scene->list.usedScreen || sameScreen(m_screen, screen))) {
        return *m_scene;
    }
    // The old scene goes first, so that two are never held at once.
    m_scene.reset();
    DrawList list = CollectDrawList(segment, screen);
    Geometry geometry(list, maxBufferBytes);
    CountUpload();
    const Bounds faceBounds = boundsOf(list.faceVertices);
    const bool faces = !list.faceVertices.empty();
    const bool vertices = !list.blendedRanges.empty() ||
                          (list.reflection.on && list.reflection.fading) ||
                          fogNeedsVertices(list.fog);
    if (!vertices) {
        // The driver has its copy.
        release(list.faceVertices);
        release(list.faceIndices);
        release(list.lineVertices);
        release(list.lineIndices);
        release(list.pointVertices);
    }
    m_scene = std::make_unique<KeptScene>(KeptScene{
        std::move(list), std::move(geometry), faceBounds, faces, ShowBounds(segment), vertices});
    m_segment = segment;
    m_revision = revision;
    m_maxBufferBytes = maxBufferBytes;
    m_screen = screen;
    return *m_scene;
}

void CountUpload() {
    g_uploads.fetch_add(1, std::memory_order_relaxed);
}

} // namespace hoops::render::detail

namespace hoops::render {

std::uint64_t SceneUploads() {
    return detail::g_uploads.load(std::memory_order_relaxed);
}

} // namespace hoops::render
