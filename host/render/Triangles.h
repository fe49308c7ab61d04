// Shell faces as triangles. A face of a shell may be concave and may have holes (a negative
// count -n in the face list starts a hole of n corners in the face before it, see
// HC_Insert_Shell); what the renderer draws and what a writer of triangle formats writes are
// the triangles made here (by GLU's tessellator where a face is not a plain convex polygon).
#pragma once

#include <render/Render.h>

#include <hoops/hc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace hoops::render {

// One boundary of a face: the outer one or a hole, as indices of the shell's points.
struct FaceLoop {
    const int* corners = nullptr;
    std::size_t count = 0;
};

// Calls visit(face, loops) for each face of a checked face list, in order: face counts from 0,
// loops holds the outer boundary first and then the face's holes.
template <class Visit> void EachFace(std::span<const int> faces, Visit visit) {
    std::vector<FaceLoop> loops;
    std::size_t face = 0;
    for (std::size_t i = 0; i < faces.size();) {
        loops.clear();
        do {
            const int count = faces[i];
            const auto n = static_cast<std::size_t>(count < 0 ? -count : count);
            loops.push_back(FaceLoop{&faces[i + 1], n});
            i += n + 1;
        } while (i < faces.size() && faces[i] < 0);
        visit(face++, std::span<const FaceLoop>(loops));
    }
}

// A point made where edges of a self-crossing face cross: the mix, by weight, of up to four
// corners (in the numbering of FaceTriangulator::Triangulate; a weight of 0 marks no corner).
struct MixedCorner {
    HC_POINT point{};
    std::array<std::uint32_t, 4> from{};
    std::array<float, 4> weight{};
};

// Splits faces into triangles; keeps its tessellator from face to face, so one per thread.
class HOOPS_RENDER_API FaceTriangulator {
public:
    FaceTriangulator();
    ~FaceTriangulator();
    FaceTriangulator(const FaceTriangulator&) = delete;
    FaceTriangulator& operator=(const FaceTriangulator&) = delete;

    // Appends to `triangles` triples of corner numbers covering the face: the region inside
    // an odd number of its loops, wound as its outer loop. Corners are numbered through the
    // loops in order (the outer loop's first); number total + k, where total is the count of
    // all the loops' corners, is mixed[k] (appended to `mixed`). A face with no area gives no
    // triangles.
    void Triangulate(std::span<const HC_POINT> points, std::span<const FaceLoop> loops,
                     std::vector<std::uint32_t>& triangles, std::vector<MixedCorner>& mixed);

    // True when Triangulate splits the face as a fan from its first corner, without the
    // tessellator: a triangle, or a convex face without holes, in the triangles (0, i, i + 1)
    // for i from 1 to n - 2, no corner mixed.
    static bool Fans(std::span<const HC_POINT> points, std::span<const FaceLoop> loops);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// All faces of a shell as triangles, for what needs only triangles: the shell's points and any
// made where faces cross themselves, and triples of indices into them.
struct ShellTriangles {
    std::vector<HC_POINT> points;
    std::vector<std::uint32_t> triangles;
};
HOOPS_RENDER_API ShellTriangles TriangulateShell(const std::vector<HC_POINT>& points,
                                                 const std::vector<int>& faces);

} // namespace hoops::render
