// "ValidateRenderId": checks that a render id names an element of the current HOOPS view's
// scene graph.
#pragma once

#include "framework/HoopsViewCommandBase.h"

#include <cstdint>
#include <vector>

namespace Lumo::HOOPS {

class ValidateRenderId : public HoopsViewCommandBase {
public:
    ValidateRenderId();
    ~ValidateRenderId() override;
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override;

private:
    static void DeclareCommand(CommandBase* command);

    std::vector<std::uint64_t> m_renderId;
    bool m_returnValue = false;
};

} // namespace Lumo::HOOPS
