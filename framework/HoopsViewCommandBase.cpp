/*
 * Looks up the session's current view for commands, through a cache for the HOOPS view and afresh
 * for the camera.
 */
#include "framework/HoopsViewCommandBase.h"

#include "framework/CurrentView.h"

#include <lumocore/Camera.h>

namespace Lumo::HOOPS {

HoopsViewCommandBase::HoopsViewCommandBase() = default;

// The copy's cache starts empty, so its first lookup asks the session.
HoopsViewCommandBase::HoopsViewCommandBase(const HoopsViewCommandBase& other)
    : CommandBase(other) {}

HoopsViewCommandBase& HoopsViewCommandBase::operator=(const HoopsViewCommandBase& other) {
    CommandBase::operator=(other);
    return *this;
}

HoopsViewCommandBase::~HoopsViewCommandBase() = default;

View3DHoops* HoopsViewCommandBase::getView() {
    return m_viewCache.HoopsView();
}

LumoCore::ACamera* HoopsViewCommandBase::getCamera() {
    // A cross-cast; without a current view it gives null too.
    auto* provider = dynamic_cast<LumoCore::ICameraProvider*>(CurrentView());
    if (provider == nullptr) {
        return nullptr;
    }
    return provider->GetCamera();
}

} // namespace Lumo::HOOPS
