// "ShowDriverOpts": reports the driver options and device information of the current HOOPS
// view's picture segment, one line per item.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>
#include <string>

namespace Lumo::HOOPS {

class ShowDriverOpts : public HoopsViewCommandBase {
public:
    ShowDriverOpts();
    ~ShowDriverOpts() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    std::wstring m_returnValue;
};

} // namespace Lumo::HOOPS
