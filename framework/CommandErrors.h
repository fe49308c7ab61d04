// The failure messages of one command. Every message a command throws for a failed run has the
// form "Error: \"Hoops.<name>\" - <what>"; the name is given once per command, in its source.
// It is the command's declared name except where the command's messages have always spelled it
// otherwise (SaveHMF's say "saveHMF").
#pragma once

#include "framework/CurrentView.h"

#include <string_view>

namespace Lumo::HOOPS {

class CommandErrors {
public:
    constexpr explicit CommandErrors(std::string_view messageName) noexcept
        : m_messageName(messageName) {}

    // Throws std::runtime_error("Error: \"Hoops.<name>\" - <what>").
    [[noreturn]] void Throw(std::string_view what) const;

    // The current view as a HOOPS view (what HoopsViewCommandBase::getView() gives, looked up
    // inline); when the current view is not one, throws "Error: \"Hoops.<name>\" - not a HOOPS
    // view".
    View3DHoops& RequireHoopsView() const { return RequireHoopsView(CurrentHoopsView()); }
    // The same for the current view a run has looked up (HoopsViewCommandBase's
    // CurrentHoopsViewOfRun).
    View3DHoops& RequireHoopsView(View3DHoops* current) const {
        if (current == nullptr) {
            Throw("not a HOOPS view");
        }
        return *current;
    }

private:
    std::string_view m_messageName;
};

} // namespace Lumo::HOOPS
