// What the built plug-in library exports: exactly the entry points and the command base class
// (with what the compiler emits for an exported class), nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

// The defined dynamic symbols of a library, demangled unless plain.
std::set<std::string> ExportedSymbols(const std::string& library, bool demangle) {
    const std::string command =
        std::string("nm -D --defined-only ") + (demangle ? "-C " : "") + "'" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::set<std::string> names;
    if (!pipe) {
        return names;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        // "<address> <type> <name>"; a demangled name may hold blanks.
        const std::size_t first = text.find(' ');
        const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        if (second != std::string::npos) {
            names.insert(text.substr(second + 1));
        }
    }
    return names;
}

TEST(ExportsTest, LibraryExportsExactlyTheEntryPointsAndTheCommandBase) {
    const std::set<std::string> expected = {
        "RegisterPlugin",
        "GetScriptPluginName",
        "QUENTARO_TBX5_INTERNAL_HoopsScriptCommandsPlugin",
        "CreateAndInitHoopsScriptStrongCommands()",
        "Lumo::HOOPS::HoopsViewCommandBase::HoopsViewCommandBase()",
        "Lumo::HOOPS::HoopsViewCommandBase::HoopsViewCommandBase(Lumo::HOOPS::"
        "HoopsViewCommandBase const&)",
        "Lumo::HOOPS::HoopsViewCommandBase::operator=(Lumo::HOOPS::HoopsViewCommandBase const&)",
        "Lumo::HOOPS::HoopsViewCommandBase::~HoopsViewCommandBase()",
        "Lumo::HOOPS::HoopsViewCommandBase::getView() const",
        "Lumo::HOOPS::HoopsViewCommandBase::getCamera() const",
        "vtable for Lumo::HOOPS::HoopsViewCommandBase",
        "typeinfo for Lumo::HOOPS::HoopsViewCommandBase",
        "typeinfo name for Lumo::HOOPS::HoopsViewCommandBase",
    };
    EXPECT_EQ(ExportedSymbols(LUMO_PLUGIN_LIBRARY, true), expected);
}

TEST(ExportsTest, EntryPointsHavePlainNamesAndTheModuleFunctionItsSignature) {
    const std::set<std::string> raw = ExportedSymbols(LUMO_PLUGIN_LIBRARY, false);
    EXPECT_EQ(raw.count("RegisterPlugin"), 1U);
    EXPECT_EQ(raw.count("GetScriptPluginName"), 1U);
    EXPECT_EQ(raw.count("QUENTARO_TBX5_INTERNAL_HoopsScriptCommandsPlugin"), 1U);
    EXPECT_EQ(raw.count("_Z38CreateAndInitHoopsScriptStrongCommandsv"), 1U);
}

} // namespace
