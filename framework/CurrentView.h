// The session's current view as a HOOPS view, inline for the runs of the plug-in's commands:
// nearly every run starts by looking it up. HoopsViewCommandBase::getView gives the same.
#pragma once

#include "framework/Downcast.h"

#include <lumocore/IView3D.h>
#include <lumocore/SessionMgr.h>
#include <orbviz/View3DHoops.h>

#include <cstdint>

namespace Lumo::HOOPS {

// The current view; a session without a current document has none.
inline OrbVizCore::IView3D* CurrentView() {
    LumoCore::Document* document = LumoCore::SessionMgr::Instance().GetActiveDocument();
    return document != nullptr ? document->GetActiveView() : nullptr;
}

// The current view when it is a HOOPS view, else null.
inline View3DHoops* CurrentHoopsView() {
    return Downcast<View3DHoops>(CurrentView());
}

// CurrentHoopsView() kept from one lookup to the next while the session's view generation
// (SessionMgr::ViewGeneration) stays the same, so that a run looks the view up through the
// session only after the current document or view has changed. Each command object has its
// own: an object runs on one thread at a time.
class CurrentViewCache {
public:
    View3DHoops* HoopsView() {
        const std::uint64_t generation = LumoCore::SessionMgr::ViewGeneration();
        if (generation != m_generation) {
            // Read before the lookup: a change made meanwhile changes it again.
            m_hoopsView = CurrentHoopsView();
            m_generation = generation;
        }
        return m_hoopsView;
    }

private:
    std::uint64_t m_generation = 0; // no generation is 0
    View3DHoops* m_hoopsView = nullptr;
};

} // namespace Lumo::HOOPS
