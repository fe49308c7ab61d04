/*
 * Hands a script's option text to HC_Set_Rendering_Options for the picture segment of the current
 * view. The constructor exposes m_options as the one argument and m_returnValue as the result;
 * RunImpl passes the text and the setter to SetOnPictureSegment. SetAntiAlias uses the same HOOPS
 * call on the same segment, so where both set an option, the later run decides.
 */
#include "commands/SetRenderingOpts.h"

#include "framework/CommandErrors.h"
#include "framework/PictureOptionText.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("SetRenderingOpts");

} // namespace

SetRenderingOpts::SetRenderingOpts() {
    DeclareCommand(this);
}

SetRenderingOpts::~SetRenderingOpts() = default;

// The size of the object alone, without any heap storage behind m_options.
std::uint64_t SetRenderingOpts::SizeOfImpl() const {
    return sizeof(SetRenderingOpts);
}

void SetRenderingOpts::DeclareCommand(CommandBase* command) {
    using Options = PropertyAccessors<SetRenderingOpts, &SetRenderingOpts::m_options>;
    using ReturnValue = PropertyAccessors<SetRenderingOpts, &SetRenderingOpts::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("SetRenderingOpts"),
        std::wstring(L"Sets Rendering Options at picture segment."));
    StrongCommandDeclarer::DeclareNonPrimitiveProperty<std::wstring,
                                                       OrbCommandsNamespace::WStringType>(
        command, std::string("options"), std::wstring(L"HOOPS options text."),
        std::wstring(L"Calls HOOPS' HC_Set_Rendering_Options(), directly sending Options to the "
                     L"HOOPS function. Use it to disable lighting interpolation when geometry "
                     L"normals are missing and there are visible artifacts near edges. In this "
                     L"case use 'no lighting interpolation'. Use 'lighting interpolation' to "
                     L"switch it back to default state."),
        CommandBase::In, CommandBase::Required, &Options::Set, &Options::Get, &Options::SetHandle,
        &Options::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    // Must be spelled as in the property declaration above, since only the name links the two.
    arguments.AddArgument(std::string("options"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void SetRenderingOpts::RunImpl() {
    // Stays false if the helper throws, whatever an earlier run left here.
    m_returnValue = false;
    // The text goes on without a check of its own: "no lighting interpolation" reaches the helper
    // just as the script wrote it, and kErrors goes with it so that failures are reported under
    // this command's name.
    SetOnPictureSegment(kErrors, m_options, &HC_Set_Rendering_Options);
    m_returnValue = true;
}

} // namespace Lumo::HOOPS
