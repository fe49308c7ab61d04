// "SaveHMF": writes the current HOOPS view's scene graph as a metafile.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>
#include <string>

namespace Lumo::HOOPS {

class SaveHMF : public HoopsViewCommandBase {
public:
    SaveHMF();
    ~SaveHMF() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    std::wstring m_fileName;
    bool m_returnValue = false;
};

} // namespace Lumo::HOOPS
