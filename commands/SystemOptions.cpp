/*
 * Reads the graphics system's current options into a buffer and returns them as text with one
 * option per line. It takes no argument and looks up no view, so it also runs without an active
 * document.
 */
#include "commands/SystemOptions.h"

#include "framework/HoopsAnswerBuffer.h"
#include "framework/HoopsText.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/hc.h>

namespace Lumo::HOOPS {

SystemOptions::SystemOptions() {
    DeclareCommand(this);
}

SystemOptions::~SystemOptions() = default;

std::uint64_t SystemOptions::SizeOfImpl() const {
    return sizeof(SystemOptions);
}

void SystemOptions::DeclareCommand(CommandBase* command) {
    using ReturnValue = PropertyAccessors<SystemOptions, &SystemOptions::m_returnValue>;

    // The command is declared as "ShowSystemOpts", which differs from the class name; callers'
    // scripts depend on the declared string.
    StrongCommandDeclarer::RegisterCommandInfo(command, std::string("ShowSystemOpts"),
                                               std::wstring(L"Gets the current system options."));
    StrongCommandDeclarer::DeclareNonPrimitiveReturnValue<std::wstring,
                                                          OrbCommandsNamespace::WStringType>(
        command, std::wstring(L"The options."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void SystemOptions::RunImpl() {
    // No view is needed: system options are the graphics system's own.
    HoopsAnswerBuffer answer;
    HC_Show_System_Options(answer.data());
    // text() stops at the terminating zero, and each comma becomes a line break: "a,b" gives "a",
    // a newline and "b".
    m_returnValue = CommaListToLines(answer.text());
}

} // namespace Lumo::HOOPS
