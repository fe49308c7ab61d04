// "ShowErrors": switches the graphics system's display of errors and warnings.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>

namespace Lumo::HOOPS {

class ShowErrors : public HoopsViewCommandBase {
public:
    ShowErrors();
    ~ShowErrors() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    bool m_on = false;
    bool m_returnValue = false;
};

} // namespace Lumo::HOOPS
