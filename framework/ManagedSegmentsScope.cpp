#include "framework/ManagedSegmentsScope.h"

#include <orbviz/SegmentManager.h>
#include <orbviz/View3DAdapterHoops.h>

namespace Lumo::HOOPS {

ManagedSegmentsScope::ManagedSegmentsScope(OrbVizHoops::View3DAdapterHoops& adapter)
    : m_adapter(adapter) {
    m_adapter.GetSegmentManager()->OpenPicture();
    m_open = true;
}

ManagedSegmentsScope::~ManagedSegmentsScope() {
    if (!m_open) {
        return;
    }
    // Only on the way out of a failed run: the run's own exception is the one that matters, so
    // a failure of a close is not allowed to replace it, nor to skip the other close.
    try {
        m_adapter.GetSegmentManager()->CloseAllOpenSegments();
    } catch (...) {
    }
    try {
        m_adapter.GetSegmentManager()->ClosePicture();
    } catch (...) {
    }
}

void ManagedSegmentsScope::Close() {
    m_open = false;
    try {
        m_adapter.GetSegmentManager()->CloseAllOpenSegments();
    } catch (...) {
        m_adapter.GetSegmentManager()->ClosePicture();
        throw;
    }
    m_adapter.GetSegmentManager()->ClosePicture();
}

} // namespace Lumo::HOOPS
