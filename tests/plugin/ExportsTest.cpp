// What the built plug-in library exports, read from the library file's own export table:
// exactly the entry points and the command base class (with what the compiler emits for an
// exported class), nothing else.
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

// The C++ form of a mangled name; a plain name stays as it is.
std::string Demangled(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

std::set<std::string> ExportedSymbols(bool demangle) {
    std::set<std::string> names;
    for (const std::string& name : testplatform::ExportedNames(LUMO_PLUGIN_LIBRARY)) {
        names.insert(demangle ? Demangled(name) : name);
    }
    return names;
}

TEST(ExportsTest, LibraryExportsExactlyTheEntryPointsAndTheCommandBase) {
    const std::string base = "Lumo::HOOPS::HoopsViewCommandBase";
    std::set<std::string> expected = {
        "RegisterPlugin",
        "GetScriptPluginName",
        "QUENTARO_TBX5_INTERNAL_HoopsScriptCommandsPlugin",
        "CreateAndInitHoopsScriptStrongCommands()",
        base + "::HoopsViewCommandBase()",
        base + "::HoopsViewCommandBase(" + base + " const&)",
        base + "::operator=(" + base + " const&)",
        base + "::~HoopsViewCommandBase()",
        base + "::getView()",
        base + "::getCamera()",
    };
    for (const std::string& data : testplatform::ExportedClassData(base)) {
        expected.insert(data);
    }
    EXPECT_EQ(ExportedSymbols(true), expected);
}

TEST(ExportsTest, EntryPointsHavePlainNamesAndTheModuleFunctionItsSignature) {
    const std::set<std::string> raw = ExportedSymbols(false);
    EXPECT_EQ(raw.count("RegisterPlugin"), 1U);
    EXPECT_EQ(raw.count("GetScriptPluginName"), 1U);
    EXPECT_EQ(raw.count("QUENTARO_TBX5_INTERNAL_HoopsScriptCommandsPlugin"), 1U);
    EXPECT_EQ(raw.count("_Z38CreateAndInitHoopsScriptStrongCommandsv"), 1U);
    // The accessors take no arguments and are not const: the names a host declaring them so
    // links to.
    EXPECT_EQ(raw.count("_ZN4Lumo5HOOPS20HoopsViewCommandBase7getViewEv"), 1U);
    EXPECT_EQ(raw.count("_ZN4Lumo5HOOPS20HoopsViewCommandBase9getCameraEv"), 1U);
}

} // namespace
