#pragma once

#include <hoops/hc.h>
#include <orbviz/OrbVizExport.h>
#include <orbviz/RenderId.h>

#include <cstdint>
#include <vector>

namespace OrbVizHoops {

// Opens and closes a view's segments with HC_ calls, and remembers what it opened.
class ORBVIZ_API SegmentManager {
public:
    explicit SegmentManager(HC_KEY pictureKey);
    // Closes whatever it still has open.
    ~SegmentManager();
    SegmentManager(const SegmentManager&) = delete;
    SegmentManager& operator=(const SegmentManager&) = delete;

    // HC_Open_Segment_By_Key on the picture. Throws std::logic_error when this manager has the
    // picture open already, std::runtime_error when the picture segment no longer exists.
    void OpenPicture();
    // Opens, below the picture, each segment the id names, in order. Returns false (opening
    // nothing more) at the first element that is no longer an entity owned by the segment
    // opened before, or that names geometry (which the graphics system reports as an error:
    // only the last element of a render id may name geometry). Throws std::logic_error when
    // the picture is not open.
    bool OpenSegment(const OrbVizCore::RenderId& id);
    // True when the key names an entity owned by the innermost segment this manager has open;
    // an unknown key is simply false and raises no graphics error. Throws std::logic_error
    // when the picture is not open.
    bool IsValidKey(const std::int64_t& key);
    // Closes every segment OpenSegment opened, innermost first.
    void CloseAllOpenSegments();
    // Closes the picture (and any segment still open below it); nothing when it is not open.
    void ClosePicture();

    // The segments OpenSegment has open now, outermost first.
    const std::vector<HC_KEY>& GetOpenSegments() const;
    bool IsPictureOpen() const;

private:
    HC_KEY m_picture;
    std::vector<HC_KEY> m_opened;
    bool m_pictureOpen = false;
};

} // namespace OrbVizHoops
