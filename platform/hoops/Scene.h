// The database: segments named by keys in a tree below the root, their attributes and their
// geometry, with each segment's bounding box kept up to date cheaply.
#pragma once

#include <hoops/HoopsSystem.h>
#include <hoops/OptionText.h>

#include "NodePool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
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

// The children of a segment in insertion order. A removed child leaves an empty place, and the
// list closes up its places when they are half of it, so that removing is constant time per
// child; the places of the children that stay are then renumbered by the scene.
class ChildList {
public:
    class ConstIterator {
    public:
        using value_type = HC_KEY;
        using difference_type = std::ptrdiff_t;
        using pointer = const HC_KEY*;
        using reference = const HC_KEY&;
        using iterator_category = std::forward_iterator_tag;

        ConstIterator(const HC_KEY* at, const HC_KEY* end) : m_at(at), m_end(end) { Skip(); }
        const HC_KEY& operator*() const { return *m_at; }
        ConstIterator& operator++() {
            ++m_at;
            Skip();
            return *this;
        }
        bool operator==(const ConstIterator& other) const { return m_at == other.m_at; }
        bool operator!=(const ConstIterator& other) const { return m_at != other.m_at; }

    private:
        const HC_KEY* m_at;
        const HC_KEY* m_end;
        void Skip() {
            while (m_at != m_end && *m_at == kEmpty) {
                ++m_at;
            }
        }
    };

    ConstIterator begin() const { return {m_places.data(), m_places.data() + m_places.size()}; }
    ConstIterator end() const {
        const HC_KEY* last = m_places.data() + m_places.size();
        return {last, last};
    }
    std::size_t Size() const { return m_places.size() - m_empty; }
    bool Empty() const { return Size() == 0; }

    // Room for one more child, made before the tree changes (it may throw bad_alloc).
    void ReserveOne() {
        if (m_places.size() == m_places.capacity()) {
            m_places.reserve(std::max<std::size_t>(4, 2 * m_places.capacity()));
        }
    }
    // After ReserveOne(): appends the child and returns its place.
    std::size_t Append(HC_KEY key) {
        m_places.push_back(key);
        return m_places.size() - 1;
    }
    // Empties the place; true when the list should now be closed up.
    bool RemoveAt(std::size_t place) {
        m_places[place] = kEmpty;
        ++m_empty;
        return m_empty > 16 && m_empty * 2 > m_places.size();
    }
    // Closes up the empty places, calling moved(key, newPlace) for every child that stays.
    template <class Moved> void CloseUp(Moved moved) {
        std::size_t to = 0;
        for (HC_KEY key : m_places) {
            if (key == kEmpty) {
                continue;
            }
            m_places[to] = key;
            moved(key, to++);
        }
        m_places.resize(to);
        m_empty = 0;
    }

private:
    static constexpr HC_KEY kEmpty = 0; // keys start at 1
    std::vector<HC_KEY> m_places;
    std::size_t m_empty = 0;
};

struct GeometryNode {
    Entity::Type type = Entity::Type::Marker;
    HC_KEY owner = -1;
    std::size_t place = 0; // in the owner's children
    std::vector<HC_POINT> points;
    // Shells: for each face its point count, then the indices; a negative count -n starts a
    // hole of n corners in the face before it.
    std::vector<int> faces;
    std::optional<Box> box;
};

struct Attributes {
    std::vector<Option> rendering;
    std::vector<Option> heuristics;
    std::vector<Option> driver;
    std::vector<Option> color;
    std::vector<Option> visibility;
    std::optional<double> lineWeight;
};

// The subsegments of a segment by name, pointing at the names the subsegments hold, so that
// there is no node per name to make and to free (a segment with many subsegments is deleted
// without a walk over a list of them scattered through memory). The names are kept in the order
// they came; a table probed in order maps each name's hash to its place there. A segment with
// no subsegments (most of them) holds only an empty pointer.
class NameIndex {
public:
    std::optional<HC_KEY> Find(const std::string& name) const;
    // Room for one more name, made before the tree changes (it may throw bad_alloc).
    void ReserveOne();
    // After ReserveOne(): the name must stay where it is for as long as it is indexed.
    void Insert(const std::string& name, HC_KEY key);
    void Erase(const std::string& name);

private:
    struct Entry {
        std::size_t hash = 0;
        const std::string* name = nullptr;
        HC_KEY key = 0;
    };
    struct Table {
        // Appended to as names come, so that adding many names writes memory in order; a name
        // erased is replaced by the last one.
        std::vector<Entry> entries;
        // A power of two slots at most half full (or none). Per slot: 0 when it is free, else a
        // few bits of its name's hash; and the place of its name's entry. A probe reads the
        // bits, and the entries only where they match, so that looking for a name that is not
        // there (as every new subsegment does) reads a byte per slot: at hundreds of thousands
        // of names the entries lie far beyond the caches.
        std::vector<std::uint8_t> tags;
        std::vector<std::uint32_t> places;

        // The slot holding the name, or the free slot where its probe ends.
        std::size_t Probe(const std::string& name, std::size_t hash) const;
        // The slot whose entry is at `place`.
        std::size_t SlotOf(std::size_t place) const;
        void Place(std::size_t hash, std::uint32_t place);
        void RemoveSlot(std::size_t slot);
        void Grow();
    };
    std::unique_ptr<Table> m_table; // none until the first name

    static std::uint8_t TagOf(std::size_t hash) {
        return static_cast<std::uint8_t>(0x80U | (hash >> (8 * sizeof(std::size_t) - 7)));
    }
};

struct SegmentNode {
    HC_KEY owner = -1;
    std::size_t place = 0; // in the owner's children
    std::string name;
    int depth = 0; // the root is at 0
    ChildList children;
    NameIndex subsegments;
    Attributes attributes;
    // The bounding box of everything below. Invariant: a segment whose box is not current has
    // no ancestor whose box is current.
    bool boxCurrent = true;
    std::optional<Box> box;
    // Stamps of the last changes (hoops::Revisions): to what the segment sets, to its own list
    // of geometry and subsegments, and to anything in it or below it.
    std::uint64_t attributeRevision = 0;
    std::uint64_t contentRevision = 0;
    std::uint64_t subtreeRevision = 0;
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
    // A new, empty segment at the depth of `like` that no segment owns (so that no walk from the
    // root reaches it), to build content in that SwapContent then gives to `like`.
    HC_KEY AddDetachedSegment(HC_KEY like);
    // Deletes an entity (a segment with everything below it). Not the root. Allocates nothing,
    // so that it cannot fail half way (nor after a load has put its content in place).
    void Remove(HC_KEY key);
    // Gives each of two segments at the same depth what the other holds (subsegments, geometry
    // and attributes); allocates nothing.
    void SwapContent(HC_KEY first, HC_KEY second);
    // Stamps the segment's attributes as changed (a set made on the segment node directly), and
    // its subtree and every ancestor's.
    void AttributesChanged(HC_KEY segment);
    // True when `key` is `ancestor` or lies below it.
    bool IsWithin(HC_KEY key, HC_KEY ancestor) const;

    const std::optional<Box>& Bounds(HC_KEY segment);

private:
    template <class Node>
    using NodeTable = std::unordered_map<HC_KEY, Node, std::hash<HC_KEY>, std::equal_to<HC_KEY>,
                                         PoolAllocator<std::pair<const HC_KEY, Node>>>;
    NodeTable<SegmentNode> m_segments;
    NodeTable<GeometryNode> m_geometry;
    HC_KEY m_root;

    void StaleUpward(HC_KEY segment);
    // Stamps one of the segment's own revisions, and the subtree revisions up to the root.
    void Stamp(HC_KEY segment, std::uint64_t SegmentNode::*revision);
    void DetachFromOwner(std::size_t place, HC_KEY owner);
    std::size_t& PlaceOf(HC_KEY key);
    // Erases the segment, everything below it and their geometry, without a list of them to
    // allocate (the recursion follows the nesting, which kMaxSegmentDepth keeps shallow).
    void EraseTree(HC_KEY segment);
};

// Throws Refusal when the name cannot name a segment.
void CheckSegmentName(const std::string& name);

// The box of a set of points; none for no points.
std::optional<Box> BoxOf(const std::vector<HC_POINT>& points);

} // namespace hoops::detail
