/*
 * Records the contents of a picture as a tree of nodes and answers questions from that record.
 * RecordScene takes the snapshot; FindSceneNode and GetRenderIds read only this snapshot, so they
 * don't see later changes to the scene until it is taken again. An id is the path of keys from
 * just below the picture down to a node.
 */
#include <hoops/HoopsSystem.h>
#include <orbviz/View3DAdapterHoops.h>

namespace OrbVizHoops {

namespace {

// Calls itself for each segment, so the depth of the calls follows the nesting of the scene.
// Geometry keeps only its key and has no children.
std::vector<SceneNode> RecordContents(HC_KEY segment) {
    std::vector<SceneNode> nodes;
    for (const hoops::Entity& entity : hoops::ShowContents(segment)) {
        SceneNode node;
        node.key = entity.key;
        if (entity.type == hoops::Entity::Type::Segment) {
            node.kind = SceneNode::Kind::Segment;
            node.name = entity.name;
            node.children = RecordContents(entity.key);
        } else {
            node.kind = SceneNode::Kind::Geometry;
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The path holds the keys from the top down to the current node, and each push is matched by a
// pop. A segment 5 with children 7 and 8 yields {5}, {5, 7} and {5, 8}, the parent first.
void CollectIds(const std::vector<SceneNode>& nodes, std::vector<std::uint64_t>& path,
                std::vector<std::vector<std::uint64_t>>& ids) {
    for (const SceneNode& node : nodes) {
        path.push_back(static_cast<std::uint64_t>(node.key));
        ids.push_back(path);
        CollectIds(node.children, path, ids);
        path.pop_back();
    }
}

} // namespace

View3DAdapterHoops::View3DAdapterHoops(HC_KEY pictureKey)
    : m_picture(pictureKey), m_segments(pictureKey) {}

View3DAdapterHoops::~View3DAdapterHoops() = default;

// Goes down one level of the tree per element, and one element without a match ends the search
// with null. The pointer leads into the recorded nodes, so the next RecordScene makes it invalid.
const SceneNode* View3DAdapterHoops::FindSceneNode(const OrbVizCore::RenderId& id) {
    if (id.Length() == 0 || id.GetOrigin() != OrbVizCore::RenderId::SceneGraphOrigin) {
        return nullptr;
    }
    const std::vector<SceneNode>* level = &m_nodes;
    const SceneNode* found = nullptr;
    for (const std::uint64_t element : id.GetElements()) {
        // Forgets the match of the level above, which would otherwise pass for a match on this
        // one.
        found = nullptr;
        for (const SceneNode& node : *level) {
            if (static_cast<std::uint64_t>(node.key) == element) {
                found = &node;
                break;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        level = &found->children;
    }
    return found;
}

SegmentManager* View3DAdapterHoops::GetSegmentManager() {
    return &m_segments;
}

std::string View3DAdapterHoops::HoopsVersion() {
    return hoops::Version();
}

void View3DAdapterHoops::RecordScene() {
    // The new tree is complete before it replaces the old one, so an exception while reading keeps
    // the earlier record.
    m_nodes = RecordContents(m_picture);
}

const std::vector<SceneNode>& View3DAdapterHoops::GetSceneNodes() const {
    return m_nodes;
}

std::vector<std::vector<std::uint64_t>> View3DAdapterHoops::GetRenderIds() const {
    std::vector<std::vector<std::uint64_t>> ids;
    std::vector<std::uint64_t> path;
    CollectIds(m_nodes, path, ids);
    return ids;
}

} // namespace OrbVizHoops
