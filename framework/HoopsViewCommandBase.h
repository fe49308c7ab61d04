// The base of every command of the plug-in: a CommandBase that can find the session's current
// view as a HOOPS view and the current view's camera.
#pragma once

#include "framework/CurrentView.h"
#include "plugin/LumoHoopsScriptExport.h"

#include <orbcommands/CommandBase.h>

namespace LumoCore {
class ACamera;
}

namespace Lumo::HOOPS {

class LUMO_HOOPS_SCRIPT_API HoopsViewCommandBase : public CommandBase {
public:
    HoopsViewCommandBase();
    HoopsViewCommandBase(const HoopsViewCommandBase& other);
    HoopsViewCommandBase& operator=(const HoopsViewCommandBase& other);
    ~HoopsViewCommandBase() override;

    void RunImpl() override = 0;

    // The current view when it is a HOOPS view, else null (also when the session has no
    // current document).
    View3DHoops* getView();
    // The current view's camera when the view provides one, else null.
    LumoCore::ACamera* getCamera();

protected:
    // What getView() gives, inline for the runs of the commands.
    View3DHoops* CurrentHoopsViewOfRun() { return m_viewCache.HoopsView(); }

private:
    CurrentViewCache m_viewCache; // not copied: it describes the session, not the command
};

} // namespace Lumo::HOOPS
