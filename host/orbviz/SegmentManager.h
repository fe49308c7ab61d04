#pragma once

#include <hoops/hc.h>
#include <orbviz/OrbVizExport.h>
#include <orbviz/RenderId.h>

#include <cstdint>

namespace OrbVizHoops {

// Opens and closes a view's segments with HC_ calls, and remembers what it opened.
class ORBVIZ_API SegmentManager {
public:
    explicit SegmentManager(HC_KEY pictureKey);
    ~SegmentManager();

    // HC_Open_Segment_By_Key on the picture.
    void OpenPicture();
    // Opens, below the picture, each segment the id names, in order. Returns false (opening
    // nothing more) at the first element that is no subsegment of the one opened before.
    bool OpenSegment(const OrbVizCore::RenderId& id);
    // True when the key names an entity owned by the innermost segment now open.
    bool IsValidKey(const std::int64_t& key);
    // Closes every segment OpenSegment opened.
    void CloseAllOpenSegments();
    // Closes the picture.
    void ClosePicture();

private:
    HC_KEY m_picture;
    int m_openedSegments = 0;
    bool m_pictureOpen = false;
};

} // namespace OrbVizHoops
