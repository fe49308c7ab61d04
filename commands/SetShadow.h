// "setShadow": switches a simple shadow under the current HOOPS view's model on or off.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>
#include <string>

namespace Lumo::HOOPS {

class SetShadow : public HoopsViewCommandBase {
public:
    SetShadow();
    ~SetShadow() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

    // printf's "%5.3f" of the value, always with "." as the decimal point.
    static std::string FormatPlaneValue(double value);

private:
    static void DeclareCommand(CommandBase* command);

    bool m_on = false;
    bool m_returnValue = false;
};

} // namespace Lumo::HOOPS
