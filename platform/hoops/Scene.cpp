/*
 * Keeps the segment tree and its geometry in two tables from key to node: a node names its owner
 * by key, and a segment lists its children by key. Adding reserves room, links the child and
 * stamps revisions up to the root; removing also marks bounding boxes stale on the way up, and
 * Bounds works them out again when asked. A hash index per segment finds subsegments by name and
 * points at the strings inside their nodes, so a name has to leave the index before its node is
 * erased. Keys and revisions come from two counters that all scenes share.
 */
#include "Scene.h"

#include "Changes.h"
#include "Refusal.h"
#include "TextForms.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace hoops::detail {

namespace {

// Counted up before use, so the first key is 1: that leaves 0 for an empty place in a ChildList
// and -1 for "no owner".
HC_KEY g_lastKey = 0;
// Revisions come from one count that, as keys, goes on across resets: a segment's key and a
// stamp never name an old state again.
std::uint64_t g_lastRevision = 0;

// An absent box takes the other one whole, so a scan can start from nothing without an artificial
// first box.
void Extend(std::optional<Box>& box, const Box& more) {
    if (!box) {
        box = more;
        return;
    }
    box->min.x = std::min(box->min.x, more.min.x);
    box->min.y = std::min(box->min.y, more.min.y);
    box->min.z = std::min(box->min.z, more.min.z);
    box->max.x = std::max(box->max.x, more.max.x);
    box->max.y = std::max(box->max.y, more.max.y);
    box->max.z = std::max(box->max.z, more.max.z);
}

const char* TypeName(Entity::Type type) {
    switch (type) {
    case Entity::Type::Segment:
        return "segment";
    case Entity::Type::Polyline:
        return "polyline";
    case Entity::Type::Marker:
        return "marker";
    case Entity::Type::Shell:
        return "shell";
    }
    return "entity";
}

} // namespace

HC_KEY NextKey() {
    return ++g_lastKey;
}

// Each point counts as a box of no size. The points (1,5,0) and (3,2,0) give min (1,2,0) and max
// (3,5,0).
std::optional<Box> BoxOf(const std::vector<HC_POINT>& points) {
    std::optional<Box> box;
    for (const HC_POINT& p : points) {
        Extend(box, Box{p, p});
    }
    return box;
}

// Only a name that is exactly "." is refused for its dots; "a.b" passes.
void CheckSegmentName(const std::string& name) {
    if (name.empty()) {
        throw Refusal("a segment name cannot be empty");
    }
    if (name.find('/') != std::string::npos) {
        throw Refusal("a segment name cannot hold '/'");
    }
    if (name == ".") {
        throw Refusal("\".\" names the open segment, it cannot name a new one");
    }
}

std::optional<HC_KEY> NameIndex::Find(const std::string& name) const {
    // A table can be there without slots when ReserveOne made it and a later allocation threw.
    // Probe must not run then: its mask would come from a size of 0.
    if (!m_table || m_table->tags.empty()) {
        return std::nullopt;
    }
    const Table& table = *m_table;
    const std::size_t slot = table.Probe(name, std::hash<std::string>{}(name));
    if (table.tags[slot] == 0) {
        return std::nullopt;
    }
    return table.entries[table.places[slot]].key;
}

// Linear probing from the low bits of the hash: with 8 slots and a start of 6 it reads slots 6, 7,
// 0, 1 and so on. It ends because ReserveOne keeps at least half of the slots free. The tag holds
// the top bits of the hash, so names that share a start mostly still differ in their tags.
std::size_t NameIndex::Table::Probe(const std::string& name, std::size_t hash) const {
    const std::size_t mask = tags.size() - 1;
    const std::uint8_t tag = TagOf(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint8_t at = tags[i];
        // TagOf sets the high bit, so the tag of a used slot is at least 0x80 and cannot be taken
        // for a free one.
        if (at == 0) {
            return i;
        }
        if (at == tag) {
            const Entry& entry = entries[places[i]];
            if (entry.hash == hash && *entry.name == name) {
                return i;
            }
        }
    }
}

// Compares places instead of names. The entry must still have a slot, or the loop does not end.
std::size_t NameIndex::Table::SlotOf(std::size_t place) const {
    const std::size_t mask = tags.size() - 1;
    std::size_t i = entries[place].hash & mask;
    // RemoveSlot clears only the tag, so a free slot may still show an old place; the tag is
    // tested first.
    while (tags[i] == 0 || places[i] != place) {
        i = (i + 1) & mask;
    }
    return i;
}

void NameIndex::ReserveOne() {
    if (!m_table) {
        m_table = std::make_unique<Table>();
    }
    Table& table = *m_table;
    // Places are stored in 32 bits, which limits the number of entries.
    if (table.entries.size() == std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many subsegments in one segment");
    }
    if (table.entries.size() == table.entries.capacity()) {
        table.entries.reserve(std::max<std::size_t>(4, 2 * table.entries.capacity()));
    }
    // Counts the name about to come: 8 slots take 4 names, and the fifth (5 * 2 > 8) doubles them
    // to 16.
    if ((table.entries.size() + 1) * 2 > table.tags.size()) {
        table.Grow();
    }
}

void NameIndex::Table::Grow() {
    const std::size_t slots = std::max<std::size_t>(8, 2 * tags.size());
    // Both arrays are allocated before either is swapped in, so a failed allocation leaves the old
    // slots in use.
    std::vector<std::uint8_t> largerTags(slots);
    std::vector<std::uint32_t> largerPlaces(slots);
    tags.swap(largerTags);
    places.swap(largerPlaces);
    // The entries stay where they are; only their slots are found anew, from the stored hashes and
    // without reading a name.
    for (std::size_t place = 0; place < entries.size(); ++place) {
        Place(entries[place].hash, static_cast<std::uint32_t>(place));
    }
}

void NameIndex::Table::Place(std::size_t hash, std::uint32_t place) {
    const std::size_t mask = tags.size() - 1;
    std::size_t i = hash & mask;
    while (tags[i] != 0) {
        i = (i + 1) & mask;
    }
    tags[i] = TagOf(hash);
    places[i] = place;
}

// Does not look for a duplicate; AddSegment has done so. Neither step allocates after ReserveOne,
// so the insertion cannot fail half way.
void NameIndex::Insert(const std::string& name, HC_KEY key) {
    Table& table = *m_table;
    const std::size_t hash = std::hash<std::string>{}(name);
    table.entries.push_back(Entry{hash, &name, key});
    table.Place(hash, static_cast<std::uint32_t>(table.entries.size() - 1));
}

void NameIndex::Erase(const std::string& name) {
    if (!m_table || m_table->tags.empty()) {
        return;
    }
    Table& table = *m_table;
    const std::size_t slot = table.Probe(name, std::hash<std::string>{}(name));
    if (table.tags[slot] == 0) {
        return;
    }
    const std::size_t place = table.places[slot];
    // Comes before any entry moves, because closing the gap reads the hashes of the entries
    // through their places.
    table.RemoveSlot(slot);
    // The last entry moves into the erased one's place, and its slot follows.
    const std::size_t last = table.entries.size() - 1;
    // With entries A, B, C, erasing A changes the place in C's slot from 2 to 0 and leaves C, B.
    // When the erased entry is itself the last, its slot is already gone and SlotOf would search
    // without end.
    if (place != last) {
        table.places[table.SlotOf(last)] = static_cast<std::uint32_t>(place);
        table.entries[place] = table.entries[last];
    }
    table.entries.pop_back();
}

void NameIndex::Table::RemoveSlot(std::size_t slot) {
    const std::size_t mask = tags.size() - 1;
    std::size_t hole = slot;
    // Later slots of the same run move back into the hole unless their own start lies
    // (cyclically) after it, so that every probe still finds its name before a free slot.
    for (std::size_t next = (hole + 1) & mask; tags[next] != 0; next = (next + 1) & mask) {
        const std::size_t start = entries[places[next]].hash & mask;
        // The second form is for a run that wraps round the end. With 8 slots and the hole at 6, a
        // name in slot 7 that starts at 7 stays; one in slot 0 that starts at 6 moves to 6, and
        // the hole goes on to 0.
        const bool startAfterHole =
            hole <= next ? (start > hole && start <= next) : (start > hole || start <= next);
        if (!startAfterHole) {
            tags[hole] = tags[next];
            places[hole] = places[next];
            hole = next;
        }
    }
    tags[hole] = 0;
}

Scene::Scene() : m_root(NextKey()) {
    SegmentNode root;
    root.attributeRevision = root.contentRevision = root.subtreeRevision = ++g_lastRevision;
    m_segments.emplace(m_root, std::move(root));
}

// The pointer holds until that segment is erased: an unordered_map does not move its elements when
// it rehashes.
SegmentNode* Scene::FindSegment(HC_KEY key) {
    const auto it = m_segments.find(key);
    return it == m_segments.end() ? nullptr : &it->second;
}

const SegmentNode* Scene::FindSegment(HC_KEY key) const {
    const auto it = m_segments.find(key);
    return it == m_segments.end() ? nullptr : &it->second;
}

const GeometryNode* Scene::FindGeometry(HC_KEY key) const {
    const auto it = m_geometry.find(key);
    return it == m_geometry.end() ? nullptr : &it->second;
}

bool Scene::Exists(HC_KEY key) const {
    return m_segments.count(key) != 0 || m_geometry.count(key) != 0;
}

// A detached segment gives -1 as well, so walks upward end there as they do at the root.
HC_KEY Scene::OwnerOf(HC_KEY key) const {
    if (const SegmentNode* segment = FindSegment(key)) {
        return segment->owner;
    }
    if (const GeometryNode* geometry = FindGeometry(key)) {
        return geometry->owner;
    }
    return -1;
}

std::string Scene::Describe(HC_KEY key) const {
    if (FindSegment(key)) {
        return "segment";
    }
    if (const GeometryNode* geometry = FindGeometry(key)) {
        return TypeName(geometry->type);
    }
    return "nothing";
}

SegmentNode& Scene::Segment(HC_KEY key) {
    if (SegmentNode* segment = FindSegment(key)) {
        return *segment;
    }
    if (FindGeometry(key)) {
        throw Refusal("key " + std::to_string(key) + " names a " + Describe(key) +
                      ", not a segment");
    }
    throw Refusal("no segment has key " + std::to_string(key));
}

const SegmentNode& Scene::Segment(HC_KEY key) const {
    // The cast is sound only as long as the other overload just looks up and changes nothing.
    return const_cast<Scene*>(this)->Segment(key);
}

std::optional<HC_KEY> Scene::Subsegment(HC_KEY owner, const std::string& name) const {
    const SegmentNode& segment = Segment(owner);
    return segment.subsegments.Find(name);
}

HC_KEY Scene::AddSegment(HC_KEY owner, const std::string& name) {
    CheckSegmentName(name);
    SegmentNode& parent = Segment(owner);
    if (parent.subsegments.Find(name)) {
        throw Refusal("a segment named " + ShortLiteral(name) + " exists already");
    }
    // A parent at depth 255 may still get a child, at 256; a parent at 256 may not.
    if (parent.depth >= kMaxSegmentDepth) {
        throw Refusal("segments cannot nest deeper than " + std::to_string(kMaxSegmentDepth) +
                      " levels");
    }
    SegmentNode node;
    node.owner = owner;
    node.name = name;
    node.depth = parent.depth + 1;
    const HC_KEY key = NextKey();
    // Every step that allocates comes before the tree changes, so that a failed allocation
    // leaves the tree as it was.
    parent.children.ReserveOne();
    parent.subsegments.ReserveOne();
    // The node goes into the table before its name is indexed, since the index keeps the address
    // of the name in its final home. The reference to the parent survives the insertion.
    SegmentNode& added = m_segments.emplace(key, std::move(node)).first->second;
    parent.subsegments.Insert(added.name, key);
    added.place = parent.children.Append(key);
    Stamp(owner, &SegmentNode::contentRevision);
    // Takes the number Stamp has just drawn, so the new segment and its ancestors carry the same
    // stamp. Its box starts current and empty, which leaves the boxes above it right.
    added.attributeRevision = added.contentRevision = added.subtreeRevision = g_lastRevision;
    SceneChanged();
    return key;
}

// Copies the depth so that SwapContent accepts the pair and segments added below count their
// nesting correctly. Nothing under the root changes, so no other segment is stamped.
HC_KEY Scene::AddDetachedSegment(HC_KEY like) {
    SegmentNode node;
    node.depth = Segment(like).depth;
    node.attributeRevision = node.contentRevision = node.subtreeRevision = ++g_lastRevision;
    const HC_KEY key = NextKey();
    m_segments.emplace(key, std::move(node));
    return key;
}

HC_KEY Scene::AddGeometry(HC_KEY owner, GeometryNode node) {
    SegmentNode& parent = Segment(owner);
    node.owner = owner;
    node.box = BoxOf(node.points);
    // Copied because the node is moved into the table before the box is used.
    const std::optional<Box> box = node.box;
    const HC_KEY key = NextKey();
    parent.children.ReserveOne();
    GeometryNode& added = m_geometry.emplace(key, std::move(node)).first->second;
    added.place = parent.children.Append(key);
    // New geometry only grows the boxes that are current; no box needs a new scan.
    if (box) {
        for (HC_KEY s = owner; s != -1;) {
            SegmentNode& segment = m_segments.at(s);
            // By the invariant on boxCurrent, everything above a stale box is stale too, so the
            // walk can stop here.
            if (!segment.boxCurrent) {
                break;
            }
            Extend(segment.box, *box);
            s = segment.owner;
        }
    }
    Stamp(owner, &SegmentNode::contentRevision);
    SceneChanged();
    return key;
}

// Stops at the first box already stale, so further removals in the same segment cost one step
// until Bounds is asked again.
void Scene::StaleUpward(HC_KEY segment) {
    for (HC_KEY s = segment; s != -1;) {
        SegmentNode& node = m_segments.at(s);
        if (!node.boxCurrent) {
            break;
        }
        node.boxCurrent = false;
        node.box.reset();
        s = node.owner;
    }
}

// The member pointer picks which of the segment's own revisions changes. Unlike StaleUpward this
// walk goes all the way up, because every ancestor needs the new number.
void Scene::Stamp(HC_KEY segment, std::uint64_t SegmentNode::*revision) {
    const std::uint64_t stamp = ++g_lastRevision;
    m_segments.at(segment).*revision = stamp;
    // The walk follows the nesting, which kMaxSegmentDepth keeps shallow.
    for (HC_KEY s = segment; s != -1;) {
        SegmentNode& node = m_segments.at(s);
        node.subtreeRevision = stamp;
        s = node.owner;
    }
}

void Scene::AttributesChanged(HC_KEY segment) {
    Stamp(segment, &SegmentNode::attributeRevision);
}

std::size_t& Scene::PlaceOf(HC_KEY key) {
    if (const auto it = m_geometry.find(key); it != m_geometry.end()) {
        return it->second.place;
    }
    return m_segments.at(key).place;
}

void Scene::DetachFromOwner(std::size_t place, HC_KEY owner) {
    ChildList& children = m_segments.at(owner).children;
    if (children.RemoveAt(place)) {
        // Closing up [5, empty, 9] moves key 9 from place 2 to 1, and its node must learn that, or
        // a later removal would empty the wrong place.
        children.CloseUp([this](HC_KEY key, std::size_t to) { PlaceOf(key) = to; });
    }
}

// Leaves the owner's child list and name index alone; Remove sees to those. The iterator stays
// good while the children are erased, since erasing from an unordered_map invalidates only the
// erased element.
void Scene::EraseTree(HC_KEY segment) {
    const auto it = m_segments.find(segment);
    for (HC_KEY child : it->second.children) {
        if (const auto geometry = m_geometry.find(child); geometry != m_geometry.end()) {
            m_geometry.erase(geometry);
        } else {
            EraseTree(child);
        }
    }
    m_segments.erase(it);
}

void Scene::Remove(HC_KEY key) {
    if (key == m_root) {
        throw Refusal("the root segment cannot be deleted");
    }
    if (const auto it = m_geometry.find(key); it != m_geometry.end()) {
        const HC_KEY owner = it->second.owner;
        const std::size_t place = it->second.place;
        m_geometry.erase(it);
        DetachFromOwner(place, owner);
        StaleUpward(owner);
        Stamp(owner, &SegmentNode::contentRevision);
        SceneChanged();
        return;
    }
    const SegmentNode& segment = Segment(key);
    // Owner and place are copied because EraseTree destroys the node they are read from.
    const HC_KEY owner = segment.owner;
    const std::size_t place = segment.place;
    if (owner == -1) { // detached: no owner to leave
        EraseTree(key);
        return;
    }
    // Must come before EraseTree: the lookup reads the segment's name, and the index entry points
    // at it.
    m_segments.at(owner).subsegments.Erase(segment.name);
    EraseTree(key);
    DetachFromOwner(place, owner);
    // Taking something away may shrink a box, which only a new scan can tell, so the boxes are
    // marked stale instead of adjusted.
    StaleUpward(owner);
    Stamp(owner, &SegmentNode::contentRevision);
    SceneChanged();
}

void Scene::SwapContent(HC_KEY firstKey, HC_KEY secondKey) {
    SegmentNode& first = Segment(firstKey);
    SegmentNode& second = Segment(secondKey);
    // The depths stored below the two segments are not rewritten, so they stay right only between
    // equal depths. Equal depth also means that neither segment lies inside the other.
    if (first.depth != second.depth) {
        throw std::logic_error("SwapContent: the segments are not at the same depth");
    }
    // The two segments keep their own names, owners and places. The name indexes stay valid, as
    // they point at names in the children's nodes, which do not move.
    std::swap(first.children, second.children);
    std::swap(first.subsegments, second.subsegments);
    std::swap(first.attributes, second.attributes);
    // The children keep their places; only their owner changes.
    const auto adopt = [this](const SegmentNode& segment, HC_KEY owner) {
        for (HC_KEY child : segment.children) {
            if (const auto it = m_geometry.find(child); it != m_geometry.end()) {
                it->second.owner = owner;
            } else {
                m_segments.at(child).owner = owner;
            }
        }
    };
    adopt(first, firstKey);
    adopt(second, secondKey);
    StaleUpward(firstKey);
    StaleUpward(secondKey);
    // What the children inherit changed with the attributes, and the content with the lists.
    for (HC_KEY swapped : {firstKey, secondKey}) {
        Stamp(swapped, &SegmentNode::attributeRevision);
        Stamp(swapped, &SegmentNode::contentRevision);
    }
    SceneChanged();
}

// Also takes a geometry key, whose walk goes on to the segment that owns it.
bool Scene::IsWithin(HC_KEY key, HC_KEY ancestor) const {
    for (HC_KEY k = key; k != -1; k = OwnerOf(k)) {
        if (k == ancestor) {
            return true;
        }
    }
    return false;
}

// Returns the box held in the node, so the reference lasts only as long as the segment and later
// changes show through it. Geometry without points and empty segments add nothing.
const std::optional<Box>& Scene::Bounds(HC_KEY key) {
    SegmentNode& segment = Segment(key);
    if (!segment.boxCurrent) {
        // Recursion follows the nesting, which kMaxSegmentDepth keeps shallow.
        std::optional<Box> box;
        // Visits every child segment, so all boxes below are current before this one is marked so,
        // as the invariant requires. Children that are already current return their box without a
        // scan.
        for (HC_KEY child : segment.children) {
            if (const auto it = m_geometry.find(child); it != m_geometry.end()) {
                if (it->second.box) {
                    Extend(box, *it->second.box);
                }
            } else if (const std::optional<Box>& sub = Bounds(child)) {
                Extend(box, *sub);
            }
        }
        segment.box = box;
        segment.boxCurrent = true;
    }
    return segment.box;
}

} // namespace hoops::detail
