/*
 * Returns the HOOPS version as wide text. The string comes from a static function of the adapter
 * class, so no view, document or open segment is needed, and the command declares an empty
 * argument list. RunImpl leaves its result in m_returnValue, where the declared accessors pick it
 * up.
 */
#include "commands/Version.h"

#include "framework/HoopsText.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <orbviz/View3DAdapterHoops.h>

namespace Lumo::HOOPS {

Version::Version() {
    DeclareCommand(this);
}

Version::~Version() = default;

std::uint64_t Version::SizeOfImpl() const {
    return sizeof(Version);
}

void Version::DeclareCommand(CommandBase* command) {
    using ReturnValue = PropertyAccessors<Version, &Version::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(command, std::string("Version"),
                                               std::wstring(L"Gets the current HOOPS version."));
    StrongCommandDeclarer::DeclareNonPrimitiveReturnValue<std::wstring,
                                                          OrbCommandsNamespace::WStringType>(
        command, std::wstring(L"Version."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void Version::RunImpl() {
    const std::string version = OrbVizHoops::View3DAdapterHoops::HoopsVersion();
    // The accessors are declared for std::wstring, so the narrow text is widened first.
    m_returnValue = WidenHoopsText(version);
}

} // namespace Lumo::HOOPS
