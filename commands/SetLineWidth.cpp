/*
 * Sets one line weight on the current view's picture segment from an integer argument. The
 * constructor binds "width" and the result to m_width and m_returnValue, and RunImpl opens the
 * segment, makes the one HOOPS call and closes it again. The weight goes to whichever segment is
 * open, so the call has to stay between the scope's construction and Close.
 */
#include "commands/SetLineWidth.h"

#include "framework/CommandErrors.h"
#include "framework/PictureSegmentScope.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>
#include <orbviz/View3DHoops.h>

#include <string>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("SetLineWidth");

} // namespace

SetLineWidth::SetLineWidth() {
    DeclareCommand(this);
}

SetLineWidth::~SetLineWidth() = default;

std::uint64_t SetLineWidth::SizeOfImpl() const {
    return sizeof(SetLineWidth);
}

void SetLineWidth::DeclareCommand(CommandBase* command) {
    using Width = PropertyAccessors<SetLineWidth, &SetLineWidth::m_width>;
    using ReturnValue = PropertyAccessors<SetLineWidth, &SetLineWidth::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("SetLineWidth"),
        std::wstring(L"Sets the displayed width of edges and wire bodies."));
    // The detailed description repeats the initial value of m_width, so a new default has to be
    // changed in both places.
    StrongCommandDeclarer::DeclarePrimitiveProperty<int, OrbCommandsNamespace::IntType>(
        command, std::string("width"), std::wstring(L"Line width."),
        std::wstring(L"Default value is 1."), CommandBase::In, CommandBase::Required, &Width::Set,
        &Width::Get, &Width::SetHandle, &Width::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    arguments.AddArgument(std::string("width"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void SetLineWidth::RunImpl() {
    m_returnValue = false;
    View3DHoops& view = kErrors.RequireHoopsView(CurrentHoopsViewOfRun());
    PictureSegmentScope picture(view.GetPictureKey());
    // The conversion is exact for a 32-bit int, so 3 is sent as 3.0; no range is applied to the
    // number here.
    HC_Set_Line_Weight(static_cast<double>(m_width));
    // Closing comes before the result is set, so true also means that Close returned.
    picture.Close();

    m_returnValue = true;
}

} // namespace Lumo::HOOPS
