// Keeps a view's picture segment open for one run. The run closes it with Close() at the point
// where its calls are done; if an exception leaves the run before that, the destructor closes
// it, so later calls do not land in the picture segment.
#pragma once

#include <hoops/hc.h>

namespace Lumo::HOOPS {

// Inline: most commands run inside one, and a run's own work is a few graphics calls.
class PictureSegmentScope {
public:
    // HC_Open_Segment_By_Key(pictureKey).
    explicit PictureSegmentScope(HC_KEY pictureKey) {
        HC_Open_Segment_By_Key(pictureKey);
        m_open = true;
    }
    ~PictureSegmentScope() {
        if (m_open) {
            CloseAfterFailure();
        }
    }
    PictureSegmentScope(const PictureSegmentScope&) = delete;
    PictureSegmentScope& operator=(const PictureSegmentScope&) = delete;

    // HC_Close_Segment().
    void Close() {
        m_open = false;
        HC_Close_Segment();
    }

private:
    static void CloseAfterFailure() noexcept;

    bool m_open = false;
};

} // namespace Lumo::HOOPS
