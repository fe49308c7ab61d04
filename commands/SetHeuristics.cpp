/*
 * Hands a script's option text to HC_Set_Heuristics for the picture segment of the current view.
 * The constructor ties the "options" argument to m_options and the result to m_returnValue.
 * RunImpl leaves the work to SetOnPictureSegment, the helper that SetRenderingOpts uses as well,
 * and itself only keeps the result.
 */
#include "commands/SetHeuristics.h"

#include "framework/CommandErrors.h"
#include "framework/PictureOptionText.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("SetHeuristics");

} // namespace

SetHeuristics::SetHeuristics() {
    DeclareCommand(this);
}

SetHeuristics::~SetHeuristics() = default;

std::uint64_t SetHeuristics::SizeOfImpl() const {
    return sizeof(SetHeuristics);
}

void SetHeuristics::DeclareCommand(CommandBase* command) {
    using Options = PropertyAccessors<SetHeuristics, &SetHeuristics::m_options>;
    using ReturnValue = PropertyAccessors<SetHeuristics, &SetHeuristics::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("SetHeuristics"),
        std::wstring(L"Sets Heuristics at picture segment."));
    StrongCommandDeclarer::DeclareNonPrimitiveProperty<std::wstring,
                                                       OrbCommandsNamespace::WStringType>(
        command, std::string("options"), std::wstring(L"HOOPS options text."),
        std::wstring(L"Calls HOOPS' HC_Set_Heuristics(), directly sending Heuristics string to "
                     L"the HOOPS function. Use it to control backplane culling, quick moves "
                     L"etc. "),
        CommandBase::In, CommandBase::Required, &Options::Set, &Options::Get, &Options::SetHandle,
        &Options::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    // The list refers to the property by name alone, so this has to stay the same as the name
    // declared above.
    arguments.AddArgument(std::string("options"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void SetHeuristics::RunImpl() {
    m_returnValue = false;
    // The setter goes in as a function pointer, which is all that selects the HOOPS call. The text
    // is not examined here: an empty or misspelled one is passed to the helper as it stands.
    SetOnPictureSegment(kErrors, m_options, &HC_Set_Heuristics);
    // An exception from the helper skips this line and leaves false.
    m_returnValue = true;
}

} // namespace Lumo::HOOPS
