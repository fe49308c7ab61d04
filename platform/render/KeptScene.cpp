/*
 * Gathers a segment's shells, lines and points into GL buffers and keeps them, with a finished
 * picture if one was handed over, until the segment's revision, the buffer limit or a screen the
 * list depends on changes. SceneCache::Use runs the gather through GlStorage, which offers mapped
 * buffers to write into; where it declines, the arrays arrive in the list and Geometry uploads
 * them. On a rebuild of the same segment, KeptArrays opens the old scene's arrays to the gather.
 * The uploading helpers need a current context and talk to each other through GL's bindings:
 * vertex array first, then its buffers, then its attributes.
 */
#include "KeptScene.h"

#include <hoops/HoopsSystem.h>
#include <render/Render.h>

#include <atomic>
#include <bit>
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
    // A size equal to the limit still fits. Both callers check before they make a buffer, so a
    // refusal leaves nothing half uploaded.
    if (bytes > maxBytes) {
        throw std::runtime_error("cannot render: the shells' " + std::string(what) + " need " +
                                 std::to_string(bytes) + " bytes, more than the " +
                                 std::to_string(maxBytes) + " of the largest buffer");
    }
}

} // namespace

// The buffer stays bound to `kind` on return, and callers rely on it: attribute() takes its source
// from GL_ARRAY_BUFFER, and a GL_ELEMENT_ARRAY_BUFFER binding is recorded in the vertex array
// bound at that moment. The vertex array must therefore be bound before indices are uploaded.
Buffer upload(GLenum kind, const void* data, std::size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    Buffer buffer(name);
    glBindBuffer(kind, name);
    glBufferData(kind, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return buffer;
}

// Left bound on purpose, so that the index buffer and attributes set next are recorded in it.
VertexArray newVertexArray() {
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    glBindVertexArray(name);
    return VertexArray(name);
}

// Ties the attribute to whatever buffer is bound to GL_ARRAY_BUFFER now; binding another one later
// does not change it. Stride and offset are in bytes, size in floats.
void attribute(GLuint index, int size, std::size_t stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          bufferOffset(offset));
}

// Serves points and written-out lines alike. If a vertex took 24 bytes and the limit were 130, 130
// / 24 gives 5, rounded down to 4 for whole pairs, so ten vertices become pieces of 4, 4 and 2
// starting at 0, 4 and 8. The lower bound of 2 keeps the loop moving when the limit is smaller
// than a pair.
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
        // After the upload, since the attributes take the buffer that it left bound.
        attribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
        attribute(1, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Makes one indexed piece where vertices and indices each fit a buffer. Otherwise the indices are
// resolved into plain vertices, because an index may point anywhere in the vertex array and the
// array could not be cut without renumbering.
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
            // Position k here holds the vertex that index k named, so a Range counted in indices
            // selects the same lines in either form.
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

// Draws the part of each piece that the range overlaps. With pieces of 4 vertices and a range from
// 6 of 8, the piece at 0 is skipped, the one at 4 gives 2 vertices, the one at 8 gives 4 and the
// one at 12 gives 2. Pieces end on whole pairs, so a range that starts on a pair stays in pairs
// after clipping. The last vertex array drawn stays bound.
void drawLines(const std::vector<Piece>& pieces, const Range& range) {
    for (const Piece& piece : pieces) {
        const std::size_t begin = std::max<std::size_t>(range.first, piece.first);
        // Widened before the addition, so that the sum cannot wrap in a narrower type.
        const std::size_t end = std::min<std::size_t>(std::size_t{range.first} + range.count,
                                                      piece.first + piece.count);
        if (begin >= end) {
            continue;
        }
        glBindVertexArray(piece.array.get());
        const auto count = static_cast<GLsizei>(end - begin);
        // An index buffer marks the piece as holding the whole sequence, so `begin` is used as it
        // stands, turned into a byte offset.
        if (piece.indices.get() != 0) {
            glDrawElements(GL_LINES, count, GL_UNSIGNED_INT,
                           bufferOffset(begin * sizeof(std::uint32_t)));
        } else {
            // A cut piece counts from its own first vertex: position 6 in the piece that starts at
            // 4 is its vertex 2.
            glDrawArrays(GL_LINES, static_cast<GLint>(begin - piece.first), count);
        }
    }
}

// The path for a list that holds its arrays itself. Both shell checks come before the first GL
// call; lines and points need none, since they can be cut into pieces.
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
    // Unbound so that a later index buffer binding cannot alter the vertex array made last.
    glBindVertexArray(0);
    CheckGl("uploading the geometry");
}

// The sphere round the faces' box, its radius half the box's diagonal. A box from (0, 0, 0) to (2,
// 4, 4) has its centre at (1, 2, 2), squared halves 1 + 4 + 4 = 9, so radius 3, and its floor at z
// = 0. Without a face box the defaults of Bounds are returned.
Bounds boundsOf(const DrawList& list) {
    Bounds b;
    if (!list.faceBox) {
        return b;
    }
    const std::array<float, 3>& low = (*list.faceBox)[0];
    const std::array<float, 3>& high = (*list.faceBox)[1];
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

// Exact, with no tolerance: a list that used the screen is gathered again after the slightest
// change of view.
bool sameScreen(const ScreenProjection& a, const ScreenProjection& b) {
    return a.width == b.width && a.height == b.height && a.viewProjection == b.viewProjection;
}

// Bit for bit: 0 and -0 compare equal as numbers, but may not round alike.
bool sameBits(double a, double b) {
    // A NaN also matches itself this way, which == would deny.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Three triples and two field sizes are the 11 doubles that the assertion counts.
bool sameCamera(const Camera& a, const Camera& b) {
    // A member added to the camera must be compared here too.
    static_assert(sizeof(Camera) == 11 * sizeof(double), "a camera is its numbers only");
    const auto same = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), sameBits);
    };
    return same(a.position, b.position) && same(a.target, b.target) && same(a.up, b.up) &&
           sameBits(a.fieldWidth, b.fieldWidth) && sameBits(a.fieldHeight, b.fieldHeight);
}

// clear() would keep the capacity; swapping with an empty temporary gives the memory back.
template <class T> void release(std::vector<T>& vector) {
    std::vector<T>().swap(vector);
}

// Fog without both ends reaches from the nearest vertex to the farthest, for each camera.
bool fogNeedsVertices(const Fog& fog) {
    return fog.on && (!fog.hither || !fog.yon);
}

// Whether a later picture reads the list's vertices: see-through faces are sorted for each
// camera, fading reflections measure their reach, fog without ends its.
bool readsVertices(const DrawList& list) {
    return !list.blendedRanges.empty() || (list.reflection.on && list.reflection.fading) ||
           fogNeedsVertices(list.fog);
}

// A new buffer of that size, mapped for writing (and reading, if asked: the gather sums the
// face vertices' normals where they are); none (and no pointer) for no bytes.
Buffer mappedBuffer(std::size_t bytes, void*& pointer, bool readable = false) {
    // A name is generated even for no bytes; just the mapping is left out, as GL rejects one of
    // zero length. That is why Finish goes by the counts, not the names, when it unmaps.
    pointer = nullptr;
    GLuint name = 0;
    glGenBuffers(1, &name);
    Buffer buffer(name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    if (bytes > 0) {
        // A new buffer has nothing to keep; invalidating it excludes reading.
        const GLbitfield access =
            GL_MAP_WRITE_BIT | (readable ? GL_MAP_READ_BIT : GL_MAP_INVALIDATE_BUFFER_BIT);
        pointer = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), access);
        if (pointer == nullptr) {
            // Throws with GL's own error if one is noted; the line below covers a null pointer
            // without one. Either way `buffer` deletes the name as it goes out of scope.
            CheckGl("mapping a buffer");
            throw std::runtime_error("cannot render: the driver cannot map a buffer of " +
                                     std::to_string(bytes) + " bytes");
        }
    }
    // The mapping belongs to the buffer, not to the binding, and lasts until it is unmapped.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

// The gather writes straight into GL buffers (so that the vertices are never held twice; it
// reads back the face vertices it has written), where no later picture reads them and every
// array fits one buffer; else into the list.
class GlStorage final : public ListStorage {
public:
    explicit GlStorage(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    // Shells too large for a buffer throw here, since the upload from a list could not take them
    // either. For anything else that does not suit mapped buffers the answer is nullopt, m_mapped
    // stays false and Use builds the Geometry from the list.
    std::optional<Arrays> Allocate(const Sizes& sizes, const DrawList& list) override {
        requireFits(sizes.faceVertices * sizeof(FaceVertex), m_maxBytes, "vertices");
        requireFits(sizes.faceIndices * sizeof(std::uint32_t), m_maxBytes, "triangles");
        if (readsVertices(list) || sizes.lineVertices * sizeof(ColoredVertex) > m_maxBytes ||
            sizes.lineIndices * sizeof(std::uint32_t) > m_maxBytes ||
            sizes.pointVertices * sizeof(ColoredVertex) > m_maxBytes) {
            return std::nullopt;
        }
        m_sizes = sizes;
        void* pointers[5] = {};
        m_faceVertices = mappedBuffer(sizes.faceVertices * sizeof(FaceVertex), pointers[0], true);
        m_faceIndices = mappedBuffer(sizes.faceIndices * sizeof(std::uint32_t), pointers[1]);
        m_lineVertices = mappedBuffer(sizes.lineVertices * sizeof(ColoredVertex), pointers[2]);
        m_lineIndices = mappedBuffer(sizes.lineIndices * sizeof(std::uint32_t), pointers[3]);
        m_pointVertices = mappedBuffer(sizes.pointVertices * sizeof(ColoredVertex), pointers[4]);
        // Set once all five mappings have succeeded. If one throws, the members still own the
        // buffers made so far, and deleting a mapped buffer unmaps it.
        m_mapped = true;
        return Arrays{
            static_cast<FaceVertex*>(pointers[0]), static_cast<std::uint32_t*>(pointers[1]),
            static_cast<ColoredVertex*>(pointers[2]), static_cast<std::uint32_t*>(pointers[3]),
            static_cast<ColoredVertex*>(pointers[4])};
    }

    bool Mapped() const { return m_mapped; }
    const Sizes& MappedSizes() const { return m_sizes; }

    // The buffers unmapped, with their vertex arrays.
    Geometry Finish() {
        // To be called once, after Mapped() is true and the writing is over: it moves the buffers
        // out, and pointers handed out by Allocate end here. GL does not draw from buffers mapped
        // this way, so unmapping comes first.
        Geometry geometry;
        const Buffer* all[] = {&m_faceVertices, &m_faceIndices, &m_lineVertices, &m_lineIndices,
                               &m_pointVertices};
        const std::size_t counts[] = {m_sizes.faceVertices, m_sizes.faceIndices,
                                      m_sizes.lineVertices, m_sizes.lineIndices,
                                      m_sizes.pointVertices};
        for (std::size_t i = 0; i < 5; ++i) {
            if (counts[i] > 0) {
                // Index buffers go through GL_ARRAY_BUFFER too: any target will do for unmapping,
                // and this one leaves the bound vertex array's index binding alone.
                glBindBuffer(GL_ARRAY_BUFFER, all[i]->get());
                glUnmapBuffer(GL_ARRAY_BUFFER);
            }
        }
        // Bound before the index buffer, whose binding it records.
        geometry.faces = newVertexArray();
        glBindBuffer(GL_ARRAY_BUFFER, m_faceVertices.get());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_faceIndices.get());
        attribute(0, 3, sizeof(FaceVertex), offsetof(FaceVertex, position));
        attribute(1, 3, sizeof(FaceVertex), offsetof(FaceVertex, normal));
        attribute(2, 4, sizeof(FaceVertex), offsetof(FaceVertex, color));
        geometry.faceVertices = std::move(m_faceVertices);
        geometry.faceIndices = std::move(m_faceIndices);
        // Goes by the indices, as they are what is drawn: vertices without indices make no piece.
        if (m_sizes.lineIndices > 0) {
            geometry.lines.push_back(
                colored(std::move(m_lineVertices), std::move(m_lineIndices), m_sizes.lineIndices));
        }
        if (m_sizes.pointVertices > 0) {
            // The empty Buffer has name 0, which marks the piece as having no indices.
            geometry.points.push_back(
                colored(std::move(m_pointVertices), Buffer(), m_sizes.pointVertices));
        }
        glBindVertexArray(0);
        CheckGl("uploading the geometry");
        return geometry;
    }

private:
    std::size_t m_maxBytes;
    Sizes m_sizes{};
    bool m_mapped = false;
    Buffer m_faceVertices, m_faceIndices, m_lineVertices, m_lineIndices, m_pointVertices;

    // One piece of all the vertices (drawn by the indices, if any).
    static Piece colored(Buffer vertices, Buffer indices, std::size_t count) {
        Piece piece;
        // Counts indices where there are some, else vertices, as uploadLines and uploadPieces do.
        piece.count = count;
        piece.array = newVertexArray();
        glBindBuffer(GL_ARRAY_BUFFER, vertices.get());
        if (indices.get() != 0) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.get());
        }
        attribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
        attribute(1, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
        piece.vertices = std::move(vertices);
        piece.indices = std::move(indices);
        return piece;
    }
};

// The arrays of a kept scene where a gather can read them: its own vectors where it kept them,
// else its GL buffers mapped for reading (while this lives), where each kind is in one buffer.
class KeptArrays {
public:
    // Fills the array pointers in `shells`. They point into the scene's vectors or into mappings
    // that the destructor ends, so they must not be used once this object or the scene is gone.
    KeptArrays(const KeptScene& scene, KeptShells& shells) : m_shells(shells) {
        if (scene.vertices) {
            const DrawList& list = scene.list;
            shells.faceVertices = list.faceVertices.data();
            shells.faceIndices = list.faceIndices.data();
            shells.lineVertices = list.lineVertices.data();
            shells.lineIndices = list.lineIndices.data();
            shells.pointVertices = list.pointVertices.data();
            m_readable = true;
            return;
        }
        const Geometry& g = scene.geometry;
        const ListStorage::Sizes& n = scene.sizes;
        // Lines that were written out no longer match the kept sizes or indices. A single piece is
        // not proof enough: a few indices into too many vertices also end up as one piece, but
        // without an index buffer.
        const bool lines = n.lineIndices == 0 || (g.lines.size() == 1 && g.lines[0].indices.get());
        const bool points = g.points.size() <= 1;
        if (!lines || !points) {
            return;
        }
        shells.faceVertices = static_cast<const FaceVertex*>(
            Map(g.faceVertices, n.faceVertices * sizeof(FaceVertex)));
        shells.faceIndices = static_cast<const std::uint32_t*>(
            Map(g.faceIndices, n.faceIndices * sizeof(std::uint32_t)));
        if (n.lineIndices > 0) {
            shells.lineVertices = static_cast<const ColoredVertex*>(
                Map(g.lines[0].vertices, n.lineVertices * sizeof(ColoredVertex)));
            shells.lineIndices = static_cast<const std::uint32_t*>(
                Map(g.lines[0].indices, n.lineIndices * sizeof(std::uint32_t)));
        }
        if (n.pointVertices > 0) {
            shells.pointVertices = static_cast<const ColoredVertex*>(
                Map(g.points[0].vertices, n.pointVertices * sizeof(ColoredVertex)));
        }
        // One failed mapping makes the whole set unusable; those that succeeded are still unmapped
        // by the destructor.
        m_readable = m_failed == 0;
    }
    ~KeptArrays() {
        for (GLuint name : m_mapped) {
            glBindBuffer(GL_ARRAY_BUFFER, name);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    KeptArrays(const KeptArrays&) = delete;
    KeptArrays& operator=(const KeptArrays&) = delete;

    // Null here means the same to Use's gather as having no earlier scene at all.
    const KeptShells* Readable() const { return m_readable ? &m_shells : nullptr; }

private:
    KeptShells& m_shells;
    std::vector<GLuint> m_mapped;
    int m_failed = 0;
    bool m_readable = false;

    // An empty array gives null without counting as a failure; a refused mapping gives null and is
    // counted.
    const void* Map(const Buffer& buffer, std::size_t bytes) {
        if (bytes == 0) {
            return nullptr;
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
        const void* data =
            glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
        if (data == nullptr) {
            // Reading the error also clears it; left standing, it would make the next CheckGl
            // throw for a step that went well.
            glGetError(); // not readable: the shells are tessellated again
            ++m_failed;
            return nullptr;
        }
        m_mapped.push_back(buffer.get());
        return data;
    }
};

} // namespace

// Returns the kept scene untouched if it is current and either did not depend on the screen or was
// gathered for the same one. Otherwise it gathers anew. The reference holds until a later call
// replaces the scene.
const KeptScene& SceneCache::Use(HC_KEY segment, const ScreenProjection& screen,
                                 std::size_t maxBufferBytes) {
    if (current(segment, maxBufferBytes) &&
        (!m_scene->list.usedScreen || sameScreen(m_screen, screen))) {
        return *m_scene;
    }
    // Must go with the old scene: Picture() compares with the revision kept below, so after the
    // rebuild a picture of the old state would pass as current.
    m_picture.reset();
    // Read before the gather, so that a change made meanwhile leaves the kept revision behind and
    // the next call gathers again.
    const std::uint64_t revision = SegmentRevisions(segment).subtree;
    // The old scene stays while the new one is gathered only where its large shells may be
    // copied from it instead of being tessellated again; else it goes first, so that two are
    // never held at once.
    std::unique_ptr<KeptScene> old = std::move(m_scene);
    // m_scene is empty from here until the new one is complete. If the gather or the upload
    // throws, the next call finds nothing current and starts afresh.
    if (old && (m_segment != segment || old->shells.shells.empty())) {
        old.reset();
    }
    GlStorage storage(maxBufferBytes);
    KeptShells made;
    DrawList list;
    {
        // The inner scope ends the mappings while the old scene's buffers still exist; old.reset()
        // then deletes them.
        std::optional<KeptArrays> earlier;
        if (old) {
            earlier.emplace(*old, old->shells);
        }
        list = CollectDrawList(segment, screen, &storage, earlier ? earlier->Readable() : nullptr,
                               &made);
    }
    // Before Geometry uploads from the list, so that the old buffers do not add to the new ones.
    old.reset();
    // With mapped storage the arrays went into the buffers, so the counts come from the storage,
    // not from the list's vectors. They are kept because KeptArrays needs them to know how many
    // bytes to map.
    const ListStorage::Sizes sizes =
        storage.Mapped() ? storage.MappedSizes()
                         : ListStorage::Sizes{list.faceVertices.size(), list.faceIndices.size(),
                                              list.lineVertices.size(), list.lineIndices.size(),
                                              list.pointVertices.size()};
    Geometry geometry = storage.Mapped() ? storage.Finish() : Geometry(list, maxBufferBytes);
    // Once for the whole scene, however many buffers it took.
    CountUpload();
    // Works from the box in the list, so it holds even when the vertices went straight to GL.
    const Bounds faceBounds = boundsOf(list);
    const bool faces = list.faceBox.has_value();
    const bool vertices = readsVertices(list);
    if (!vertices) {
        // The driver has its copy.
        release(list.faceVertices);
        release(list.faceIndices);
        release(list.lineVertices);
        release(list.lineIndices);
        release(list.pointVertices);
    }
    // The list is moved into the first member, so everything derived from it had to be worked out
    // above.
    m_scene = std::make_unique<KeptScene>(KeptScene{std::move(list), std::move(geometry),
                                                    faceBounds, faces, ShowBounds(segment),
                                                    vertices, sizes, std::move(made)});
    // The keys are stored after the scene itself, so they describe a scene that was completed.
    m_segment = segment;
    m_revision = revision;
    m_maxBufferBytes = maxBufferBytes;
    m_screen = screen;
    return *m_scene;
}

// The buffer limit counts as part of the key because it decides how lines and points are cut.
// Without a kept scene the test stops at once and the revision is not asked for.
bool SceneCache::current(HC_KEY segment, std::size_t maxBufferBytes) const {
    return m_scene && m_segment == segment && m_maxBufferBytes == maxBufferBytes &&
           m_revision == SegmentRevisions(segment).subtree;
}

// Never gathers or draws: it gives the kept picture if size, camera bits and scene all match, else
// null. The pointer is good until KeepPicture replaces the picture or Use drops it.
const Image* SceneCache::Picture(HC_KEY segment, const Camera& camera, int width, int height,
                                 std::size_t maxBufferBytes) const {
    if (!m_picture || m_picture->width != width || m_picture->height != height ||
        !sameCamera(m_picture->camera, camera) || !current(segment, maxBufferBytes)) {
        return nullptr;
    }
    return &m_picture->image;
}

// Keeps a copy of the image. No segment is stored with it, so the picture is taken to show the
// scene of the last Use; call this after Use for the same segment.
void SceneCache::KeepPicture(const Camera& camera, int width, int height, const Image& image) {
    m_picture = KeptPicture{camera, width, height, image};
}

void CountUpload() {
    // Relaxed is enough: the count stands alone and no other data is published through it.
    g_uploads.fetch_add(1, std::memory_order_relaxed);
}

} // namespace hoops::render::detail

namespace hoops::render {

// The running total for the process; a test takes the difference of two readings to see whether a
// picture uploaded anything.
std::uint64_t SceneUploads() {
    return detail::g_uploads.load(std::memory_order_relaxed);
}

} // namespace hoops::render
