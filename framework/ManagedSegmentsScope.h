// Keeps a HOOPS view's picture open through its segment manager for one run, together with
// whatever segments the run opens below it through the same manager. The run closes them with
// Close() where its calls are done; if an exception leaves the run before that, the destructor
// closes them. Either way CloseAllOpenSegments() and then ClosePicture() run exactly once.
// The manager is taken afresh from the adapter for every call, never kept.
#pragma once

namespace OrbVizHoops {
class View3DAdapterHoops;
}

namespace Lumo::HOOPS {

class ManagedSegmentsScope {
public:
    // Opens the picture: GetSegmentManager()->OpenPicture(). Nothing is held open when that
    // throws.
    explicit ManagedSegmentsScope(OrbVizHoops::View3DAdapterHoops& adapter);
    ~ManagedSegmentsScope();
    ManagedSegmentsScope(const ManagedSegmentsScope&) = delete;
    ManagedSegmentsScope& operator=(const ManagedSegmentsScope&) = delete;

    // CloseAllOpenSegments(), then ClosePicture(), which runs also when the first one throws;
    // the first failure passes on.
    void Close();

private:
    OrbVizHoops::View3DAdapterHoops& m_adapter;
    bool m_open = false;
};

} // namespace Lumo::HOOPS
