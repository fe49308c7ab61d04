// The session the bench runs scripts in: one document whose active view is the HOOPS view, a
// plain camera view or none. The HOOPS view lives as long as the session, whichever view is
// active, so its scene survives switching views.
#pragma once

#include "BenchOptions.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/SessionMgr.h>
#include <orbviz/PlainViews.h>
#include <orbviz/View3DHoops.h>

#include <memory>
#include <string>

namespace LumoScript {

class BenchSession {
public:
    // Opens the document with the HOOPS view on the built-in scene, active.
    BenchSession();
    // Leaves the session without documents and deletes the views.
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // Replaces the HOOPS view's scene by a metafile's content, or by a model file's (by its
    // extension).
    void LoadScene(const std::string& path);
    void SetView(ViewKind kind);

    Lumo::HOOPS::View3DHoops& GetHoopsView() { return *m_hoopsView; }

    // A command run that fails between opening and closing a segment leaves it open, and
    // every later command would work inside it. The session must go on after a failure, so a
    // mark taken before each run closes, when the run has failed, the segments opened since
    // (the trace shows these closes).
    class OpenSegmentsMark {
    public:
        // Inline: every command call from Python takes one.
        OpenSegmentsMark() : m_depth(hoops::OpenDepth()) {}
        // Closes the segments opened since the mark was taken, innermost first.
        void CloseOpenedSince() const noexcept;

    private:
        int m_depth;
    };

private:
    std::shared_ptr<Lumo::HOOPS::View3DHoops> m_hoopsView;
    std::shared_ptr<OrbVizCore::PlainCameraView> m_plainView;
    LumoCore::Document* m_document = nullptr;
};

} // namespace LumoScript
