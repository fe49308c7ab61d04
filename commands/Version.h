// "Version": reports the graphics system's version.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>
#include <string>

namespace Lumo::HOOPS {

class Version : public HoopsViewCommandBase {
public:
    Version();
    ~Version() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    // Empty in a new object; RunImpl replaces it, and the accessors bound in DeclareCommand read
    // it as the command's result.
    std::wstring m_returnValue;
};

} // namespace Lumo::HOOPS
