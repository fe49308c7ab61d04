/*
 * Takes a file name from a script, checks it and has the current HOOPS view dump its scene under
 * that name. The constructor declares the argument and the result through accessors bound to two
 * members, so a run reads m_fileName and leaves its outcome in m_returnValue. RunImpl tests the
 * name before it asks for a view, and narrows it to bytes only once both steps have passed.
 */
#include "commands/SaveHMF.h"

#include "framework/CommandErrors.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <orbviz/View3DHoops.h>

#include <cwctype>

namespace Lumo::HOOPS {

namespace {

constexpr CommandErrors kErrors("saveHMF");

} // namespace

SaveHMF::SaveHMF() {
    DeclareCommand(this);
}

SaveHMF::~SaveHMF() = default;

// Counts the object itself; characters that m_fileName keeps on the heap are not included.
std::uint64_t SaveHMF::SizeOfImpl() const {
    return sizeof(SaveHMF);
}

void SaveHMF::DeclareCommand(CommandBase* command) {
    using FileName = PropertyAccessors<SaveHMF, &SaveHMF::m_fileName>;
    using ReturnValue = PropertyAccessors<SaveHMF, &SaveHMF::m_returnValue>;

    StrongCommandDeclarer::RegisterCommandInfo(
        command, std::string("SaveHMF"),
        std::wstring(L"Saves the current document scene graph as HMF file."));
    StrongCommandDeclarer::DeclareNonPrimitiveProperty<std::wstring,
                                                       OrbCommandsNamespace::WStringType>(
        command, std::string("filename"),
        std::wstring(L"The name of the file that will be saved (with .HMF extension)."),
        CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In, CommandBase::Required,
        &FileName::Set, &FileName::Get, &FileName::SetHandle, &FileName::GetHandle);
    StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
        command, std::wstring(L"Success or failure."), CommandBase::EMPTY_DETAILED_DESCRIPTION,
        &ReturnValue::Set, &ReturnValue::Get, &ReturnValue::SetHandle, &ReturnValue::GetHandle);
    ArgumentList arguments;
    arguments.AddArgument(std::string("filename"));
    StrongCommandDeclarer::RegisterArgList(command, arguments);
}

void SaveHMF::RunImpl() {
    // Cleared first, so that a run ended by an exception does not show true from an earlier one.
    m_returnValue = false;

    // Only this copy is upper-cased: .hmf and .Hmf both pass the test, while the file keeps the
    // case the script gave.
    std::wstring upper = m_fileName;
    for (wchar_t& character : upper) {
        character = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(character)));
    }
    if (upper.find(L".HMF") == std::wstring::npos) {
        kErrors.Throw("not a valid \".hmf\" file name\n");
    }

    // The view takes the name as Latin-1 bytes. A character above U+00FF has no such byte, and
    // a U+0000 would end the name early: either would name another file than the script gave.
    for (const wchar_t character : m_fileName) {
        // Unsigned, so that where wchar_t is signed a negative value becomes a large one and is
        // refused too.
        const auto code = static_cast<std::uint32_t>(character);
        if (code == 0 || code > 0xFF) {
            kErrors.Throw("file name has characters that cannot be saved");
        }
    }

    View3DHoops& view = kErrors.RequireHoopsView(CurrentHoopsViewOfRun());

    std::string narrow;
    narrow.reserve(m_fileName.size());
    for (const wchar_t character : m_fileName) {
        // The loop above limits each character to 1 through 0xFF, so the mask loses nothing:
        // U+00E9 becomes the single byte 0xE9, while U+0142 never gets here.
        narrow.push_back(static_cast<char>(static_cast<unsigned char>(character & 0xFF)));
    }
    view.DumpHMF(narrow);

    m_returnValue = true;
}

} // namespace Lumo::HOOPS
