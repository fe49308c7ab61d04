// See-through faces, blended over what lies behind them: their triangles in the order they are
// drawn, farthest first, so that each blends over everything behind it.
#pragma once

#include "DrawList.h"
#include "ViewMath.h"

#include <cstdint>
#include <vector>

namespace hoops::render::detail {

// A run of the sorted triangles drawn with one state (that of the range it came from).
struct SortedRun {
    std::uint32_t first = 0; // into SortedTriangles::indices
    std::uint32_t count = 0;
    const Range* range = nullptr;
};

struct SortedTriangles {
    std::vector<std::uint32_t> indices; // three a triangle, into the list's face vertices
    std::vector<SortedRun> runs;
};

// The triangles of the list's blended ranges, farthest (by their centres' distance along the
// line of sight) first; equal distances keep the list's order, so that a picture is the same
// each time.
SortedTriangles SortBackToFront(const DrawList& list, const Sight& sight);

} // namespace hoops::render::detail
