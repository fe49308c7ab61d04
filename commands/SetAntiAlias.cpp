/*
 * Switches two rendering options, one for lines and one for text, from a single boolean argument.
 * The constructor binds that argument and the result to m_on and m_returnValue; RunImpl then finds
 * the view, opens its picture segment, sends the two option strings and closes the segment. The
 * order matters because the HC calls name no segment: they act on the one that is open.
 */
#include "commands/SetAntiAlias.h"

#include "framework/CommandErrors.h"
#include "framework/PictureSegmentScope.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>
#include <orbviz/View3DHoops.h>

#include <string>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("setAntiAlias");

} // namespace

SetAntiAlias::SetAntiAlias() {
    DeclareCommand(this);
}

SetAntiAlias::~SetAntiAlias() = default;

std::uint64_t SetAntiAlias::SizeOfImpl() const {
    return sizeof(SetAntiAlias);
}

void SetAntiAlias::DeclareCommand(CommandBase* command) {
    using On = PropertyAccessors<SetAntiAlias, &SetAntiAlias::m_on>;
    using ReturnValue = PropertyAccessors<SetAntiAlias, &SetAntiAlias::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("setAntiAlias"),
        std::wstring(
            L"Sets line and text anti-alias on/off at picture segment (on requires re-render)."));
    StrongCommandDeclarer::DeclarePrimitiveProperty<bool, OrbCommandsNamespace::BoolType>(
        command, std::string("on"), std::wstring(L"Turns on or off line and text anti-aliasing."),
        CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In, CommandBase::Required, &On::Set,
        &On::Get, &On::SetHandle, &On::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"Success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    arguments.AddArgument(std::string("on"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void SetAntiAlias::RunImpl() {
    // A run that throws part way leaves false here, not the result of the run before.
    m_returnValue = false;
    // Looked up before the segment is opened, so a missing view is reported while there is nothing
    // to close.
    View3DHoops& view = kErrors.RequireHoopsView(CurrentHoopsViewOfRun());
    PictureSegmentScope picture(view.GetPictureKey());
    {
        // Both texts are complete before the first call, so a failure while they are built
        // sets neither option.
        const char* const state = m_on ? "on" : "off";
        // With m_on true the two texts read "anti-alias = (lines = on)" and "anti-alias = (text =
        // on)".
        const std::string lines = std::string("anti-alias = (lines = ") + state + ")";
        const std::string text = std::string("anti-alias = (text = ") + state + ")";
        HC_Set_Rendering_Options(lines.c_str());
        HC_Set_Rendering_Options(text.c_str());
    }
    // Closed by an explicit call, so that true is set only after Close has returned.
    picture.Close();

    m_returnValue = true;
}

} // namespace Lumo::HOOPS
