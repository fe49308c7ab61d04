// The session's current view as a HOOPS view, inline for the runs of the plug-in's commands:
// nearly every run starts by looking it up. HoopsViewCommandBase::getView gives the same.
#pragma once

#include "framework/Downcast.h"

#include <lumocore/IView3D.h>
#include <lumocore/SessionMgr.h>
#include <orbviz/View3DHoops.h>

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

} // namespace Lumo::HOOPS
