/*
 * Measures each blended triangle's depth at its centre, sorts on it, then copies the indices out
 * in that order. Neighbours from one range share a run, so a range can come up in several runs.
 * Runs point at the list's own ranges, so the list must outlive the result unchanged.
 */
#include "SeeThrough.h"

#include <algorithm>

namespace hoops::render::detail {

namespace {

struct Placed {
    double depth;
    std::uint32_t firstIndex; // into the list's face indices
    const Range* range;
};

double centreDepth(const DrawList& list, std::uint32_t firstIndex, const Sight& sight) {
    float centre[3] = {0, 0, 0};
    for (std::uint32_t corner = 0; corner < 3; ++corner) {
        const FaceVertex& v = list.faceVertices[list.faceIndices[firstIndex + corner]];
        for (std::size_t axis = 0; axis < 3; ++axis) {
            centre[axis] += v.position[axis] / 3;
        }
    }
    return sight.DepthOf(centre);
}

} // namespace

SortedTriangles SortBackToFront(const DrawList& list, const Sight& sight) {
    std::vector<Placed> placed;
    for (const Range& range : list.blendedRanges) {
        // A leftover corner or two is dropped: a count of 7 gives two triangles.
        for (std::uint32_t i = range.first; i + 3 <= range.first + range.count; i += 3) {
            placed.push_back(Placed{centreDepth(list, i, sight), i, &range});
        }
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
    SortedTriangles out;
    out.indices.reserve(placed.size() * 3);
    for (const Placed& p : placed) {
        // Sorted triangles from ranges A, A, B, A give three runs, with counts 6, 3 and 3.
        if (out.runs.empty() || out.runs.back().range != p.range) {
            out.runs.push_back(
                SortedRun{static_cast<std::uint32_t>(out.indices.size()), 0, p.range});
        }
        // Appended only after a new run has taken the old size as its start.
        out.indices.insert(out.indices.end(), list.faceIndices.begin() + p.firstIndex,
                           list.faceIndices.begin() + p.firstIndex + 3);
        out.runs.back().count += 3;
    }
    return out;
}

} // namespace hoops::render::detail
