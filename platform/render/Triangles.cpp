// Faces into triangles: a triangle as it is, a convex face as a fan, anything else (concave,
// with holes, crossing itself) through GLU's tessellator.
#include <render/Triangles.h>

#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

namespace hoops::render {

namespace {

using Vec = std::array<double, 3>;

Vec pointOf(std::span<const HC_POINT> points, int index) {
    const HC_POINT& p = points[static_cast<std::size_t>(index)];
    return {p.x, p.y, p.z};
}

// Newell's normal of a loop: its length is twice the loop's area.
Vec loopNormal(std::span<const HC_POINT> points, const FaceLoop& loop) {
    Vec normal{0, 0, 0};
    for (std::size_t i = 0; i < loop.count; ++i) {
        const Vec a = pointOf(points, loop.corners[i]);
        const Vec b = pointOf(points, loop.corners[(i + 1) % loop.count]);
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return normal;
}

// True when the loop, seen along its normal, turns the same way at every corner and once
// around in all: a convex polygon, which a fan covers exactly.
bool isConvex(std::span<const HC_POINT> points, const FaceLoop& loop, const Vec& normal) {
    // Drop the axis the normal is largest along: the loop's shadow on the other two.
    std::size_t drop = 0;
    for (std::size_t axis = 1; axis < 3; ++axis) {
        if (std::abs(normal[axis]) > std::abs(normal[drop])) {
            drop = axis;
        }
    }
    if (!(std::abs(normal[drop]) > 0)) {
        return false;
    }
    const std::size_t u = (drop + 1) % 3;
    const std::size_t v = (drop + 2) % 3;
    const double sense = normal[drop] > 0 ? 1 : -1;
    double turned = 0;
    for (std::size_t i = 0; i < loop.count; ++i) {
        const Vec a = pointOf(points, loop.corners[i]);
        const Vec b = pointOf(points, loop.corners[(i + 1) % loop.count]);
        const Vec c = pointOf(points, loop.corners[(i + 2) % loop.count]);
        const double ex = b[u] - a[u];
        const double ey = b[v] - a[v];
        const double fx = c[u] - b[u];
        const double fy = c[v] - b[v];
        const double cross = sense * (ex * fy - ey * fx);
        if (cross < 0) {
            return false;
        }
        turned += std::atan2(cross, ex * fx + ey * fy);
    }
    return std::abs(turned - 2 * std::numbers::pi) < 1e-3;
}

void* numberData(std::uint32_t number) {
    // The tessellator hands back, unread, what it was given with each vertex: the corner's
    // number, off by one so that no corner is a null pointer.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(number) + 1); // NOLINT
}

std::uint32_t numberOf(const void* data) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data) - 1); // NOLINT
}

} // namespace

struct FaceTriangulator::State {
    GLUtesselator* tess = nullptr;
    std::vector<std::array<GLdouble, 3>> coordinates; // alive until the polygon ends
    std::vector<std::uint32_t> made;                  // the face's triangles so far
    std::vector<MixedCorner> mixed;                   // the face's new points
    std::uint32_t total = 0;
    bool failed = false;
    bool outOfMemory = false;

    // The callbacks run inside gluTessEndPolygon: nothing may leave them by an exception.
    static void GLAPIENTRY Begin(GLenum, void*) {}
    static void GLAPIENTRY EdgeFlag(GLboolean, void*) {} // asks for plain triangles
    static void GLAPIENTRY Vertex(void* data, void* state) {
        auto* s = static_cast<State*>(state);
        try {
            s->made.push_back(numberOf(data));
        } catch (const std::bad_alloc&) {
            s->outOfMemory = true;
        }
    }
    // The signature is the tessellator's (GLU_TESS_COMBINE_DATA).
    static void GLAPIENTRY Combine(GLdouble coords[3], void* data[4],
                                   GLfloat weight[4], // NOLINT(readability-non-const-parameter)
                                   void** out, void* state) {
        auto* s = static_cast<State*>(state);
        MixedCorner corner;
        corner.point = {static_cast<float>(coords[0]), static_cast<float>(coords[1]),
                        static_cast<float>(coords[2])};
        for (std::size_t i = 0; i < 4; ++i) {
            corner.from[i] = data[i] ? numberOf(data[i]) : 0;
            corner.weight[i] = data[i] ? weight[i] : 0;
        }
        const auto number = static_cast<std::uint32_t>(s->total + s->mixed.size());
        try {
            s->mixed.push_back(corner);
        } catch (const std::bad_alloc&) {
            s->outOfMemory = true;
        }
        *out = numberData(number);
    }
    static void GLAPIENTRY Error(GLenum, void* state) { static_cast<State*>(state)->failed = true; }
};

namespace {

template <class Function> void setCallback(GLUtesselator* tess, GLenum which, Function function) {
    gluTessCallback(tess, which, reinterpret_cast<_GLUfuncptr>(function)); // NOLINT
}

} // namespace

FaceTriangulator::FaceTriangulator() : m_state(std::make_unique<State>()) {
    m_state->tess = gluNewTess();
    if (!m_state->tess) {
        throw std::bad_alloc();
    }
    GLUtesselator* tess = m_state->tess;
    setCallback(tess, GLU_TESS_BEGIN_DATA, &State::Begin);
    setCallback(tess, GLU_TESS_EDGE_FLAG_DATA, &State::EdgeFlag);
    setCallback(tess, GLU_TESS_VERTEX_DATA, &State::Vertex);
    setCallback(tess, GLU_TESS_COMBINE_DATA, &State::Combine);
    setCallback(tess, GLU_TESS_ERROR_DATA, &State::Error);
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
}

FaceTriangulator::~FaceTriangulator() {
    gluDeleteTess(m_state->tess);
}

void FaceTriangulator::Triangulate(std::span<const HC_POINT> points,
                                   std::span<const FaceLoop> loops,
                                   std::vector<std::uint32_t>& triangles,
                                   std::vector<MixedCorner>& mixed) {
    if (loops.empty()) {
        return;
    }
    if (Fans(points, loops)) {
        for (std::uint32_t i = 1; i + 1 < loops.front().count; ++i) {
            triangles.insert(triangles.end(), {0, i, i + 1});
        }
        return;
    }
    const Vec normal = loopNormal(points, loops.front());
    State& s = *m_state;
    s.coordinates.clear();
    s.made.clear();
    s.mixed.clear();
    s.failed = false;
    s.outOfMemory = false;
    std::size_t total = 0;
    for (const FaceLoop& loop : loops) {
        total += loop.count;
    }
    s.coordinates.reserve(total);
    s.total = static_cast<std::uint32_t>(total);
    // The outer loop's normal decides which way the triangles are wound, whatever way the
    // holes go round.
    gluTessNormal(s.tess, normal[0], normal[1], normal[2]);
    gluTessBeginPolygon(s.tess, &s);
    std::uint32_t number = 0;
    for (const FaceLoop& loop : loops) {
        gluTessBeginContour(s.tess);
        for (std::size_t i = 0; i < loop.count; ++i) {
            const Vec p = pointOf(points, loop.corners[i]);
            s.coordinates.push_back({p[0], p[1], p[2]});
            gluTessVertex(s.tess, s.coordinates.back().data(), numberData(number++));
        }
        gluTessEndContour(s.tess);
    }
    gluTessEndPolygon(s.tess);
    if (s.outOfMemory) {
        throw std::bad_alloc();
    }
    if (s.failed || s.made.size() % 3 != 0) {
        return; // nothing the tessellator could make sense of: a face with no area
    }
    triangles.insert(triangles.end(), s.made.begin(), s.made.end());
    mixed.insert(mixed.end(), s.mixed.begin(), s.mixed.end());
}

bool FaceTriangulator::Fans(std::span<const HC_POINT> points, std::span<const FaceLoop> loops) {
    return loops.size() == 1 &&
           (loops.front().count == 3 ||
            isConvex(points, loops.front(), loopNormal(points, loops.front())));
}

ShellTriangles TriangulateShell(const std::vector<HC_POINT>& points,
                                const std::vector<int>& faces) {
    ShellTriangles out;
    out.points = points;
    FaceTriangulator triangulator;
    std::vector<std::uint32_t> corners; // the face's corners as point indices
    std::vector<std::uint32_t> made;    // the face's triangles in corner numbers
    std::vector<MixedCorner> mixed;
    EachFace(faces, [&](std::size_t, std::span<const FaceLoop> loops) {
        corners.clear();
        made.clear();
        mixed.clear();
        for (const FaceLoop& loop : loops) {
            corners.insert(corners.end(), loop.corners, loop.corners + loop.count);
        }
        triangulator.Triangulate(points, loops, made, mixed);
        for (const MixedCorner& corner : mixed) {
            corners.push_back(static_cast<std::uint32_t>(out.points.size()));
            out.points.push_back(corner.point);
        }
        for (std::uint32_t number : made) {
            out.triangles.push_back(corners[number]);
        }
    });
    return out;
}

} // namespace hoops::render
