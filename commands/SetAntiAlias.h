// "setAntiAlias": switches line and text anti-aliasing of the current HOOPS view together.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>

namespace Lumo::HOOPS {

class SetAntiAlias : public HoopsViewCommandBase {
public:
    SetAntiAlias();
    ~SetAntiAlias() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    bool m_on = false;
    bool m_returnValue = false;
};

} // namespace Lumo::HOOPS
