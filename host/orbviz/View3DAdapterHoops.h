#pragma once

#include <hoops/hc.h>
#include <orbviz/OrbVizExport.h>
#include <orbviz/RenderId.h>
#include <orbviz/SegmentManager.h>

#include <memory>
#include <string>
#include <vector>

namespace OrbVizHoops {

// The viewer's record of one element of the picture's content.
struct ORBVIZ_API SceneNode {
    enum class Kind { Segment, Geometry };
    HC_KEY key = 0;
    Kind kind = Kind::Segment;
    std::string name; // segments only
    std::vector<SceneNode> children;
};

// The HOOPS side of a view: its scene graph record and its segment manager.
class ORBVIZ_API View3DAdapterHoops {
public:
    explicit View3DAdapterHoops(HC_KEY pictureKey);
    virtual ~View3DAdapterHoops();

    // The node the id names (the path of keys from below the picture), or null; an empty id
    // names no node.
    virtual const SceneNode* FindSceneNode(const OrbVizCore::RenderId& id);
    // The same manager on every call.
    SegmentManager* GetSegmentManager();
    static std::string HoopsVersion();

    // Records the picture's content anew from the graphics system.
    void RecordScene();
    const std::vector<SceneNode>& GetSceneNodes() const;
    // The render id of every scene node, depth first.
    std::vector<std::vector<std::uint64_t>> GetRenderIds() const;

private:
    HC_KEY m_picture;
    SegmentManager m_segments;
    std::vector<SceneNode> m_nodes;
};

} // namespace OrbVizHoops
