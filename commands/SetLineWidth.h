// "SetLineWidth": sets the line weight of the current HOOPS view's picture segment.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>

namespace Lumo::HOOPS {

class SetLineWidth : public HoopsViewCommandBase {
public:
    SetLineWidth();
    ~SetLineWidth() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    int m_width = 1;
    bool m_returnValue = false;
};

} // namespace Lumo::HOOPS
