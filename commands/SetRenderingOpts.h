// "SetRenderingOpts": Sends a rendering-options text to the current HOOPS view's picture segment as
// it is.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>
#include <string>

namespace Lumo::HOOPS {

class SetRenderingOpts : public HoopsViewCommandBase {
public:
    SetRenderingOpts();
    ~SetRenderingOpts() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    std::wstring m_options;
    bool m_returnValue = false;
};

} // namespace Lumo::HOOPS
