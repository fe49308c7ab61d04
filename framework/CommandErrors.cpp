#include "framework/CommandErrors.h"

#include "framework/HoopsViewCommandBase.h"

#include <stdexcept>
#include <string>

namespace Lumo::HOOPS {

void CommandErrors::Throw(std::string_view what) const {
    std::string message = "Error: \"Hoops.";
    message += m_messageName;
    message += "\" - ";
    message += what;
    throw std::runtime_error(message);
}

View3DHoops& CommandErrors::RequireHoopsView(HoopsViewCommandBase& command) const {
    View3DHoops* view = command.getView();
    if (view == nullptr) {
        Throw("not a HOOPS view");
    }
    return *view;
}

} // namespace Lumo::HOOPS
