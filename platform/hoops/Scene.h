// The database: segments named by keys in a tree below the root, their attributes and their
// geometry, with each segment's bounding box kept up to date cheaply.
#pragma once

#include <hoops/HoopsSystem.h>
#include <hoops/OptionText.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace hoops::detail {

// Segments nest at most this deep below the root (every walk over the tree stays shallow).
inline constexpr int kMaxSegmentDepth = 256;

struct Box {
    HC_POINT min;
    HC_POINT max;
};

struct GeometryNode {
    Entity::Type type = Entity::Type::Marker;
    HC_KEY owner = -1;
    std::vector<HC_POINT> points;
    std::vector<int> faces; // shells: for each face its point count, then the indices
    std::optional<Box> box;
};

struct Attributes {
    std::vector<Option> rendering;
    std::vector<Option> heuristics;
    std::vector<Option> driver;
    std::vector<Option> color;
    std::optional<double> lineWeight;
};

struct SegmentNode {
    HC_KEY owner = -1;
    std::string name;
    int depth = 0;                // the root is at 0
    std::vector<HC_KEY> children; // increasing keys, that is in insertion order
    std::unordered_map<std::string, HC_KEY> subsegments;
    Attributes attributes;
    // The bounding box of everything below. Invariant: a segment whose box is not current has
    // no ancestor whose box is current.
    bool boxCurrent = true;
    std::optional<Box> box;
};

// Keys are never reused, not even after a reset.
HC_KEY NextKey();

class Scene {
public:
    Scene();

    HC_KEY Root() const { return m_root; }

    SegmentNode* FindSegment(HC_KEY key);
    const SegmentNode* FindSegment(HC_KEY key) const;
    const GeometryNode* FindGeometry(HC_KEY key) const;
    bool Exists(HC_KEY key) const;
    // The owner of an entity; -1 for the root and for unknown keys.
    HC_KEY OwnerOf(HC_KEY key) const;
    // Throws Refusal naming the key when it names no segment.
    SegmentNode& Segment(HC_KEY key);
    const SegmentNode& Segment(HC_KEY key) const;
    // "segment", "polyline", ... for messages; "nothing" for an unknown key.
    std::string Describe(HC_KEY key) const;

    // The subsegment of that name, if any.
    std::optional<HC_KEY> Subsegment(HC_KEY owner, const std::string& name) const;
    // A new, empty subsegment; the name must be valid and free.
    HC_KEY AddSegment(HC_KEY owner, const std::string& name);
    HC_KEY AddGeometry(HC_KEY owner, GeometryNode node);
    // Deletes an entity (a segment with everything below it). Not the root.
    void Remove(HC_KEY key);
    // Deletes everything a segment holds: subsegments, geometry and attributes.
    void ClearContent(HC_KEY segment);
    // True when `key` is `ancestor` or lies below it.
    bool IsWithin(HC_KEY key, HC_KEY ancestor) const;

    const std::optional<Box>& Bounds(HC_KEY segment);

private:
    std::unordered_map<HC_KEY, SegmentNode> m_segments;
    std::unordered_map<HC_KEY, GeometryNode> m_geometry;
    HC_KEY m_root;

    void staleUpward(HC_KEY segment);
    void detachFromOwner(HC_KEY key, HC_KEY owner);
    // The segment and every segment below it (allocates; changes nothing).
    std::vector<HC_KEY> subtreeSegments(HC_KEY segment) const;
    // Erases those segments and their geometry; allocates nothing.
    void eraseSegments(const std::vector<HC_KEY>& segments);
};

// Throws Refusal when the name cannot name a segment.
void CheckSegmentName(const std::string& name);

// The box of a set of points; none for no points.
std::optional<Box> BoxOf(const std::vector<HC_POINT>& points);

} // namespace hoops::detail
