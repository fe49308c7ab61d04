// The command module: its eleven registrations in their fixed order, and the registration step
// for a command that declares optional properties.
#include "plugin/HoopsScriptStrongCommands.h"

#include "ModuleCommands.h"
#include "framework/HoopsViewCommandBase.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <orbcommands/OrbStrongModule.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Lumo::HOOPS;

// Compares position by position, so moving a command within the module fails here even when the
// set of commands is unchanged.
TEST(ModuleTest, HoldsTheElevenCommandsInTheirOrderAndNoOptionsRegistration) {
    const std::vector<module_commands::ModuleCommand>& expected = module_commands::ModuleCommands();
    const std::shared_ptr<OrbStrongModule> module = CreateAndInitHoopsScriptStrongCommands();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetName(), "Hoops_ScriptStrongCommands");
    EXPECT_EQ(module->GetDescription(), L"Hoops_ScriptStrongCommands module");
    EXPECT_EQ(module->GetShortName(), "Hoops");

    const std::vector<CommandRegistration>& registrations = module->GetRegistrations();
    // Must stop the test on a mismatch, because the loop runs to the registration count but also
    // indexes expected.
    ASSERT_EQ(registrations.size(), expected.size());
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(registrations[i].declaration.name, expected[i].name);
        EXPECT_EQ(registrations[i].create, expected[i].create);
        EXPECT_FALSE(registrations[i].isOptionsConstructor);
        EXPECT_FALSE(registrations[i].declaration.containsOptionalProperties);
    }
}

TEST(ModuleTest, EveryCallBuildsAnIndependentModule) {
    const std::shared_ptr<OrbStrongModule> one = CreateAndInitHoopsScriptStrongCommands();
    const std::shared_ptr<OrbStrongModule> two = CreateAndInitHoopsScriptStrongCommands();
    EXPECT_NE(one, two);
    // A count of one shows that the creation function keeps no share, so the caller alone decides
    // how long the module lives.
    EXPECT_EQ(one.use_count(), 1);
    EXPECT_EQ(two->GetRegistrations().size(), module_commands::ModuleCommands().size());
}

TEST(ModuleTest, CreationFunctionsMakeAFreshCommandOfTheirNameEachCall) {
    for (const module_commands::ModuleCommand& c : module_commands::ModuleCommands()) {
        // Both commands are held at the same time. Were the first released before the second was
        // made, the memory could be reused and equal addresses would prove nothing.
        const std::shared_ptr<CommandBase> one = c.create();
        const std::shared_ptr<CommandBase> two = c.create();
        ASSERT_NE(one, nullptr);
        EXPECT_NE(one, two) << one->GetName();
        EXPECT_EQ(one->GetCommandName(), c.name);
        EXPECT_NE(dynamic_cast<HoopsViewCommandBase*>(one.get()), nullptr) << one->GetName();
        EXPECT_FALSE(one->IsAConstructor()) << one->GetName();
    }
}

TEST(ModuleTest, OptionsConstructorWrapsAFreshCommandAndKeepsItAlive) {
    const std::shared_ptr<CommandBase> made = CreateSetShadowOptionsConstructor();
    // The cast pointer owns nothing; it is valid only while made is held.
    auto* constructor = dynamic_cast<CommandOptionsConstructor*>(made.get());
    ASSERT_NE(constructor, nullptr);
    EXPECT_TRUE(made->IsAConstructor());
    ASSERT_NE(constructor->GetCommand(), nullptr);
    EXPECT_EQ(constructor->GetCommand()->GetName(), "setShadow");
    EXPECT_EQ(constructor->GetCommand().use_count(), 1); // only the constructor holds it
}

// A command with an optional input, counting its live objects.
class OptionalInput : public HoopsViewCommandBase {
public:
    // The count rises only after Declare has succeeded. If Declare threw, the destructor would not
    // run, and a count raised earlier would never come down again.
    OptionalInput() {
        Declare(this);
        ++live;
    }
    ~OptionalInput() override { --live; }
    void RunImpl() override {}
    std::uint64_t SizeOfImpl() const override { return sizeof(OptionalInput); }

    static std::shared_ptr<CommandBase> Create() {
        return std::shared_ptr<CommandBase>(new OptionalInput());
    }

    // Shared by all objects of the class, and the test compares it with absolute numbers, so an
    // object that outlives the code that made it shows up as a wrong count.
    static inline int live = 0;
    bool on = false;
    bool result = false;

private:
    // The input is declared Optional, and that is what brings the second registration. The return
    // value is declared separately and does not go into the argument list, which holds only "on".
    static void Declare(CommandBase* command) {
        using On = PropertyAccessors<OptionalInput, &OptionalInput::on>;
        using Result = PropertyAccessors<OptionalInput, &OptionalInput::result>;
        StrongCommandDeclarer::RegisterCommandInfo(command, "optionalInput", L"Test.");
        StrongCommandDeclarer::DeclarePrimitiveProperty<bool, OrbCommandsNamespace::BoolType>(
            command, "on", L"On.", CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In,
            CommandBase::Optional, &On::Set, &On::Get, &On::SetHandle, &On::GetHandle);
        StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, OrbCommandsNamespace::BoolType>(
            command, L"Result.", CommandBase::EMPTY_DETAILED_DESCRIPTION, &Result::Set,
            &Result::Get, &Result::SetHandle, &Result::GetHandle);
        ArgumentList arguments;
        arguments.AddArgument("on");
        StrongCommandDeclarer::RegisterArgList(command, arguments);
    }
};

// Gives the options constructor of OptionalInput a plain function of its own, whose address the
// registration stores and the test compares.
std::shared_ptr<CommandBase> CreateOptionalInputOptionsConstructor() {
    return CreateOptionsConstructor<&OptionalInput::Create>();
}

// The command with the optional property comes first, so that the test can see its second entry
// placed directly after the first and ahead of Version, not at the end of the list.
void RegisterOptionalThenVersion(OrbStrongModule& module) {
    RegisterCommandClass(module, &OptionalInput::Create, &CreateOptionalInputOptionsConstructor);
    // An options function is passed here too, but Version has no optional property and so gets one
    // entry. The total is 2 + 1 = 3.
    RegisterCommandClass(module, &CreateVersion, &CreateVersionOptionsConstructor);
}

TEST(ModuleTest, CommandWithOptionalPropertyIsRegisteredTwiceOwnCreationFirst) {
    OrbStrongModule module("test", L"test module", "T", &RegisterOptionalThenVersion, nullptr);
    // Registration makes temporary commands to read their declarations, so the live count checked
    // next has to be back at zero.
    module.Initialize();
    EXPECT_EQ(OptionalInput::live, 0); // prototypes and the options constructor's command are gone

    const std::vector<CommandRegistration>& registrations = module.GetRegistrations();
    ASSERT_EQ(registrations.size(), 3U);
    EXPECT_EQ(registrations[0].declaration.name, "optionalInput");
    EXPECT_FALSE(registrations[0].isOptionsConstructor);
    EXPECT_EQ(registrations[0].create, &OptionalInput::Create);
    EXPECT_EQ(registrations[1].declaration.name, "optionalInput");
    EXPECT_TRUE(registrations[1].isOptionsConstructor);
    EXPECT_EQ(registrations[1].create, &CreateOptionalInputOptionsConstructor);
    EXPECT_EQ(registrations[2].declaration.name, "Version");

    // The options registration's creation function makes a working options constructor.
    const std::shared_ptr<CommandBase> constructor = registrations[1].create();
    EXPECT_TRUE(constructor->IsAConstructor());
    // The count went from 0 to 1: calling the stored function made one new command, and the
    // options constructor is what keeps it alive.
    EXPECT_EQ(OptionalInput::live, 1);
}

} // namespace
