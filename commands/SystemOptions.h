// SystemOptions ("ShowSystemOpts") reports the graphics system's options, one line per option.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>
#include <string>

namespace Lumo::HOOPS {

class SystemOptions : public HoopsViewCommandBase {
public:
    SystemOptions();
    ~SystemOptions() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    std::wstring m_returnValue;
};

} // namespace Lumo::HOOPS
