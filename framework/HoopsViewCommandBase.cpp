#include "framework/HoopsViewCommandBase.h"

#include "framework/Downcast.h"

#include <lumocore/Camera.h>
#include <lumocore/SessionMgr.h>
#include <orbviz/IView3D.h>
#include <orbviz/View3DHoops.h>

namespace Lumo::HOOPS {

namespace {

// The current view; a session without a current document has none.
OrbVizCore::IView3D* CurrentView() {
    LumoCore::Document* document = LumoCore::SessionMgr::Instance().GetActiveDocument();
    if (document == nullptr) {
        return nullptr;
    }
    return document->GetActiveView();
}

} // namespace

HoopsViewCommandBase::HoopsViewCommandBase() = default;

HoopsViewCommandBase::HoopsViewCommandBase(const HoopsViewCommandBase& other)
    : CommandBase(other) {}

HoopsViewCommandBase& HoopsViewCommandBase::operator=(const HoopsViewCommandBase& other) {
    CommandBase::operator=(other);
    return *this;
}

HoopsViewCommandBase::~HoopsViewCommandBase() = default;

View3DHoops* HoopsViewCommandBase::getView() {
    return Downcast<View3DHoops>(CurrentView());
}

LumoCore::ACamera* HoopsViewCommandBase::getCamera() {
    auto* provider = dynamic_cast<LumoCore::ICameraProvider*>(CurrentView());
    if (provider == nullptr) {
        return nullptr;
    }
    return provider->GetCamera();
}

} // namespace Lumo::HOOPS
