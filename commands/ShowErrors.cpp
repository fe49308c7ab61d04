/*
 * Turns the graphics system's error and warning display on or off by handing one of two fixed
 * option texts to HC_Define_System_Options. The script's "on" argument reaches m_on through the
 * declared accessors, and the run picks the text from it. The current view is checked but not
 * changed: the setting belongs to the system, yet a run without a current HOOPS view ends in an
 * exception.
 */
#include "commands/ShowErrors.h"

#include "framework/CommandErrors.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>
#include <orbviz/View3DHoops.h>

#include <string>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("ShowErrors");

} // namespace

ShowErrors::ShowErrors() {
    DeclareCommand(this);
}

ShowErrors::~ShowErrors() = default;

std::uint64_t ShowErrors::SizeOfImpl() const {
    return sizeof(ShowErrors);
}

void ShowErrors::DeclareCommand(CommandBase* command) {
    using On = PropertyAccessors<ShowErrors, &ShowErrors::m_on>;
    using ReturnValue = PropertyAccessors<ShowErrors, &ShowErrors::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("ShowErrors"),
        std::wstring(L"Sets display of errors and warnings on/off."));
    StrongCommandDeclarer::DeclarePrimitiveProperty<bool, OrbCommandsNamespace::BoolType>(
        command, std::string("on"), std::wstring(L"Turn on or off display of errors/warnings."),
        CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In, CommandBase::Required, &On::Set,
        &On::Get, &On::SetHandle, &On::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    arguments.AddArgument(std::string("on"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void ShowErrors::RunImpl() {
    m_returnValue = false;
    // The returned view is not needed; the call is made for its throw, which comes before any
    // option is changed.
    kErrors.RequireHoopsView(CurrentHoopsViewOfRun());
    // System options: no segment is involved.
    HC_Define_System_Options(m_on ? "errors, warnings"
                                  : "fatal errors = off, errors = off, warnings = off");
    // True means that no call threw; what the system did with the options is not asked.
    m_returnValue = true;
}

} // namespace Lumo::HOOPS
