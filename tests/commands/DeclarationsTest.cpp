// What each command declares, exactly: names, descriptions, detailed descriptions, directions,
// requirements, types and argument order, as the module registered them.
#include "CommandFixture.h"

#include "commands/SaveHMF.h"
#include "commands/SetAntiAlias.h"
#include "commands/SetHeuristics.h"
#include "commands/SetLineWidth.h"
#include "commands/SetRenderingOpts.h"
#include "commands/SetShadow.h"
#include "commands/ShowDriverOpts.h"
#include "commands/ShowErrors.h"
#include "commands/SystemOptions.h"
#include "commands/ValidateRenderId.h"
#include "commands/Version.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace commands_test;

// The expected texts of one argument or return value. Direction and requirement are not held here:
// the caller of ExpectDeclared passes the first, and the second is Required throughout.
struct Declared {
    std::string name;
    std::wstring description;
    std::wstring detailedDescription;
    std::string typeName;
};

// The inputs stand in argument order, because they are compared by position.
struct ExpectedCommand {
    std::string name;
    std::wstring description;
    std::vector<Declared> inputs;
    Declared returnValue;
};

// Taken from CommandBase, not written out, so the table agrees with whatever the commands get when
// they give no detail.
const std::wstring& None() {
    return CommandBase::EMPTY_DETAILED_DESCRIPTION;
}

// The rows stand in the order in which the module registers its commands, since the test pairs the
// two lists by index. A new command needs its row at the same position. Texts are compared
// exactly, so the lower-case first letter of "setAntiAlias", the differing "Success" and
// "success", and the blank that ends the SetHeuristics details all count.
std::vector<ExpectedCommand> Expected() {
    return {
        {"SaveHMF",
         L"Saves the current document scene graph as HMF file.",
         {{"filename", L"The name of the file that will be saved (with .HMF extension).", None(),
           "str"}},
         {"returnValue", L"Success or failure.", None(), "bool"}},
        {"ShowSystemOpts",
         L"Gets the current system options.",
         {},
         {"returnValue", L"The options.", None(), "str"}},
        {"ValidateRenderId",
         L"Validates the input RenderId as a valid scene graph element.",
         {{"renderid", L"The \"renderid\" to validate.", None(), "list of ids"}},
         {"returnValue", L"Success or failure.", None(), "bool"}},
        {"Version",
         L"Gets the current HOOPS version.",
         {},
         {"returnValue", L"Version.", None(), "str"}},
        {"setAntiAlias",
         L"Sets line and text anti-alias on/off at picture segment (on requires re-render).",
         {{"on", L"Turns on or off line and text anti-aliasing.", None(), "bool"}},
         {"returnValue", L"Success or failure.", None(), "bool"}},
        {"setShadow",
         L"Sets simple shadow on/off.",
         {{"on", L"Turn on or off simple shadow.", None(), "bool"}},
         {"returnValue", L"success or failure.", None(), "bool"}},
        {"ShowErrors",
         L"Sets display of errors and warnings on/off.",
         {{"on", L"Turn on or off display of errors/warnings.", None(), "bool"}},
         {"returnValue", L"success or failure.", None(), "bool"}},
        {"SetRenderingOpts",
         L"Sets Rendering Options at picture segment.",
         {{"options", L"HOOPS options text.",
           L"Calls HOOPS' HC_Set_Rendering_Options(), directly sending Options to the HOOPS "
           L"function. Use it to disable lighting interpolation when geometry normals are "
           L"missing and there are visible artifacts near edges. In this case use 'no lighting "
           L"interpolation'. Use 'lighting interpolation' to switch it back to default state.",
           "str"}},
         {"returnValue", L"success or failure.", None(), "bool"}},
        {"ShowDriverOpts",
         L"Gets the Driver and Device Information of the picture segment.",
         {},
         {"returnValue", L"Options.", None(), "str"}},
        {"SetHeuristics",
         L"Sets Heuristics at picture segment.",
         {{"options", L"HOOPS options text.",
           L"Calls HOOPS' HC_Set_Heuristics(), directly sending Heuristics string to the HOOPS "
           L"function. Use it to control backplane culling, quick moves etc. ",
           "str"}},
         {"returnValue", L"success or failure.", None(), "bool"}},
        {"SetLineWidth",
         L"Sets the displayed width of edges and wire bodies.",
         {{"width", L"Line width.", L"Default value is 1.", "int"}},
         {"returnValue", L"success or failure.", None(), "bool"}},
    };
}

// The checks are all non-fatal, so one run shows every difference in a property, and the trace
// scope names that property in each message.
void ExpectDeclared(const PropertyDeclaration& actual, const Declared& expected,
                    PropertyBase::InOutType direction) {
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.description, expected.description);
    EXPECT_EQ(actual.detailedDescription, expected.detailedDescription);
    EXPECT_EQ(actual.direction, direction);
    // This holds for return values as well, and for the width of SetLineWidth, although its
    // details name a default.
    EXPECT_EQ(actual.requirement, CommandBase::Required);
    EXPECT_EQ(actual.typeName, expected.typeName);
}

using DeclarationsTest = CommandFixture;

// Walks the table and the registrations side by side, comparing the command's own texts, then its
// inputs, then its return value.
TEST_F(DeclarationsTest, EveryCommandDeclaresExactlyItsTexts) {
    const std::vector<ExpectedCommand> expected = Expected();
    const std::vector<CommandRegistration>& registrations = module->GetRegistrations();
    // Fatal, because the loop uses one index for both lists. It also catches a command that was
    // registered without a row here.
    ASSERT_EQ(registrations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CommandDeclaration& actual = registrations[i].declaration;
        const ExpectedCommand& e = expected[i];
        // Names the command in each failure message; ExpectDeclared adds the property below it.
        SCOPED_TRACE(e.name);
        EXPECT_EQ(actual.name, e.name);
        EXPECT_EQ(actual.description, e.description);
        // The inner loop indexes both lists up to the expected count, so a shorter actual list has
        // to stop the test here. Being fatal, it leaves the commands after this one unchecked.
        ASSERT_EQ(actual.properties.size(), e.inputs.size());
        // Gathered from the same rows and compared with the separate argumentNames list of the
        // declaration: {"filename"} for SaveHMF, an empty list for Version. The two lists in a
        // declaration must therefore agree in names and order.
        std::vector<std::string> argumentNames;
        for (std::size_t p = 0; p < e.inputs.size(); ++p) {
            ExpectDeclared(actual.properties[p], e.inputs[p], CommandBase::In);
            argumentNames.push_back(e.inputs[p].name);
        }
        // Checked before the return value is compared, so that a command without one is reported
        // as such and not as a row of differing texts.
        ASSERT_TRUE(actual.hasReturnValue);
        ExpectDeclared(actual.returnValue, e.returnValue, CommandBase::Out);
        EXPECT_EQ(actual.argumentNames, argumentNames);
    }
}

// Each command reports the size of its own class: a copied SizeOfImpl that names a sibling's
// class compiles and runs, and only this shows it.
TEST_F(DeclarationsTest, CommandsReportTheSizeOfTheirOwnClass) {
    using namespace Lumo::HOOPS;
    // Pairs the registered name with the class behind it, and the two can differ: ShowSystemOpts
    // is the class SystemOptions. Nothing compares the length of this list with the module, so a
    // new command has to be added by hand.
    const std::pair<const char*, std::uint64_t> sizes[] = {
        {"SaveHMF", sizeof(SaveHMF)},
        {"ShowSystemOpts", sizeof(SystemOptions)},
        {"ValidateRenderId", sizeof(ValidateRenderId)},
        {"Version", sizeof(Version)},
        {"setAntiAlias", sizeof(SetAntiAlias)},
        {"setShadow", sizeof(SetShadow)},
        {"ShowErrors", sizeof(ShowErrors)},
        {"SetRenderingOpts", sizeof(SetRenderingOpts)},
        {"ShowDriverOpts", sizeof(ShowDriverOpts)},
        {"SetHeuristics", sizeof(SetHeuristics)},
        {"SetLineWidth", sizeof(SetLineWidth)},
    };
    for (const auto& [name, size] : sizes) {
        // The lookup goes by name, so the order of this list does not matter, unlike that of the
        // table above.
        const CommandRegistration* registration = module->FindCommand(name);
        // Fatal, since the next line goes through the pointer.
        ASSERT_NE(registration, nullptr) << name;
        // The object comes from the registration's own create, so a name tied to the factory of a
        // class of another size fails here as well.
        EXPECT_EQ(registration->create()->SizeOfImpl(), size) << name;
    }
}

} // namespace
