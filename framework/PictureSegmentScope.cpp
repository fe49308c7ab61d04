#include "framework/PictureSegmentScope.h"

namespace Lumo::HOOPS {

PictureSegmentScope::PictureSegmentScope(HC_KEY pictureKey) {
    HC_Open_Segment_By_Key(pictureKey);
    m_open = true;
}

PictureSegmentScope::~PictureSegmentScope() {
    if (!m_open) {
        return;
    }
    // Only on the way out of a failed run: the run's own exception is the one that matters, so
    // a failure of the close itself is not allowed to replace it.
    try {
        HC_Close_Segment();
    } catch (...) {
    }
}

void PictureSegmentScope::Close() {
    m_open = false;
    HC_Close_Segment();
}

} // namespace Lumo::HOOPS
