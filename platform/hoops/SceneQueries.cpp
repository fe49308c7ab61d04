// The C++ side: version, reset and inspection of what the system holds.
#include <hoops/HoopsSystem.h>

#include "System.h"

namespace hoops {

using detail::TheSystem;

// Reports on the one system that TheSystem() hands out and makes on first use. The functions that
// read it look it up anew on each call, so nothing here is kept across a Reset().
std::string Version() {
    return "23.10 headless";
}

// The new system is built before the old one is let go, so a failure while building leaves the
// current one in place. References into the old scene dangle afterwards.
void Reset() {
    detail::ResetSystem();
}

HC_KEY RootKey() {
    return TheSystem().scene.Root();
}

std::optional<HC_KEY> OpenSegmentKey() {
    const detail::System& system = TheSystem();
    // The open segments form a stack with the innermost at the back. OpenSegmentOrRefuse throws
    // when it is empty; this query returns nullopt.
    if (system.open.empty()) {
        return std::nullopt;
    }
    return system.open.back();
}

std::string ShowRenderingOptions(HC_KEY segment) {
    // Reads the attributes held on this segment's node; no walk up to its parents happens here.
    return FormatOptions(TheSystem().scene.Segment(segment).attributes.rendering);
}

std::string ShowHeuristics(HC_KEY segment) {
    return FormatOptions(TheSystem().scene.Segment(segment).attributes.heuristics);
}

std::string ShowDriverOptions(HC_KEY segment) {
    return FormatOptions(TheSystem().scene.Segment(segment).attributes.driver);
}

std::string ShowVisibility(HC_KEY segment) {
    return FormatOptions(TheSystem().scene.Segment(segment).attributes.visibility);
}

std::optional<double> ShowLineWeight(HC_KEY segment) {
    return TheSystem().scene.Segment(segment).attributes.lineWeight;
}

std::string ShowSystemOptions() {
    return FormatOptions(TheSystem().systemOptions);
}

std::optional<std::pair<HC_POINT, HC_POINT>> ShowBounds(HC_KEY segment) {
    const std::optional<detail::Box>& box = TheSystem().scene.Bounds(segment);
    if (!box) {
        return std::nullopt;
    }
    return std::make_pair(box->min, box->max);
}

Revisions SegmentRevisions(HC_KEY segment) {
    const detail::SegmentNode& node = TheSystem().scene.Segment(segment);
    // Filled by position, so the order must match the fields of Revisions.
    return Revisions{node.attributeRevision, node.contentRevision, node.subtreeRevision};
}

std::vector<Entity> ShowContents(HC_KEY segment) {
    const detail::Scene& scene = TheSystem().scene;
    std::vector<Entity> out;
    for (HC_KEY child : scene.Segment(segment).children) {
        // Children mix segments and geometry in one list. A key that is no segment must name
        // geometry, since the other branch dereferences the lookup directly; its entity gets an
        // empty name.
        if (const detail::SegmentNode* sub = scene.FindSegment(child)) {
            out.push_back(Entity{child, Entity::Type::Segment, sub->name});
        } else {
            out.push_back(Entity{child, scene.FindGeometry(child)->type, {}});
        }
    }
    return out;
}

Geometry ShowGeometry(HC_KEY key) {
    const detail::GeometryNode* node = TheSystem().scene.FindGeometry(key);
    if (!node) {
        throw std::invalid_argument("key " + std::to_string(key) + " names no geometry");
    }
    return Geometry{node->type, node->points, node->faces, node->pointColors};
}

} // namespace hoops

namespace hoops {

GeometryView ViewGeometry(HC_KEY key) {
    const detail::GeometryNode* node = TheSystem().scene.FindGeometry(key);
    if (!node) {
        throw std::invalid_argument("key " + std::to_string(key) + " names no geometry");
    }
    // Also carries the node's revision, which ShowGeometry leaves out.
    return GeometryView{node->type, node->points, node->faces, node->pointColors, node->revision};
}

} // namespace hoops
