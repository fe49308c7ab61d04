// Declaring commands, registering them in a module and reading the declaration back.
#include "TestCommands.h"

#include <orbcommands/CommandRunner.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace testcmd;
using OrbCommandsNamespace::BoolType;
using OrbCommandsNamespace::IntType;
using OrbCommandsNamespace::WStringType;

namespace {

// Builds command declarations, registers them in modules and checks what can be read back. A
// declaration is written into a command object, by its constructor or piece by piece through
// StrongCommandDeclarer; Register copies it next to a creation function, and lookups by name then
// return that registration. An options constructor wraps a command and shares its declaration, so
// it is registered beside the plain entry under the same name. Modules and commands are locals of
// each test, so the shared count of live objects must be zero when TearDown reads it.
class DeclarationTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(Counters::live, 0) << "a command object outlived the test";
    }
};

// Checks go on after a mismatch, so one run shows all fields that differ; the trace adds the
// property's name, since the failing line is the same for each caller.
void ExpectProperty(const PropertyDeclaration& p, const std::string& name,
                    const std::wstring& description, const std::wstring& detailed,
                    PropertyBase::InOutType direction, PropertyBase::ArgRequirement requirement,
                    const std::string& typeName, bool primitive) {
    SCOPED_TRACE(name);
    EXPECT_EQ(p.name, name);
    EXPECT_EQ(p.description, description);
    EXPECT_EQ(p.detailedDescription, detailed);
    EXPECT_EQ(p.direction, direction);
    EXPECT_EQ(p.requirement, requirement);
    EXPECT_EQ(p.typeName, typeName);
    EXPECT_EQ(p.primitive, primitive);
}

} // namespace

TEST_F(DeclarationTest, ModuleListsRegistrationsInOrderWithOptionsConstructorAfterItsCommand) {
    const std::shared_ptr<OrbStrongModule> module = MakeTestModule();
    EXPECT_EQ(module->GetName(), "Hoops_TestCommands");
    EXPECT_EQ(module->GetShortName(), "Hoops");
    EXPECT_EQ(module->GetDescription(), L"Test commands");
    EXPECT_EQ(module->GetExtraDescription(), L"");

    // Refers to the module's own list, so the addresses taken from it below can be compared with
    // what FindCommand returns.
    const std::vector<CommandRegistration>& regs = module->GetRegistrations();
    ASSERT_EQ(regs.size(), 5u);
    // Four commands give five entries: Describe stands twice, and its second entry is marked as
    // the options constructor.
    const std::vector<std::pair<std::string, bool>> expected = {{"SetLineWidth", false},
                                                                {"Describe", false},
                                                                {"Describe", true},
                                                                {"Touch", false},
                                                                {"Fail", false}};
    for (std::size_t i = 0; i < regs.size(); ++i) {
        EXPECT_EQ(regs[i].declaration.name, expected[i].first) << i;
        EXPECT_EQ(regs[i].isOptionsConstructor, expected[i].second) << i;
    }
    // Only the command with optional inputs got an options registration.
    EXPECT_FALSE(regs[0].declaration.containsOptionalProperties);
    EXPECT_TRUE(regs[1].declaration.containsOptionalProperties);
    EXPECT_FALSE(regs[3].declaration.containsOptionalProperties);

    // Lookup by name gives the plain registration, never the options constructor.
    EXPECT_EQ(module->FindCommand("Describe"), &regs[1]);
    EXPECT_EQ(module->FindCommand("Fail"), &regs[4]);
    // Lookup is case-sensitive, and a name that is not found gives null.
    EXPECT_EQ(module->FindCommand("describe"), nullptr);
    EXPECT_EQ(module->FindCommand("Nope"), nullptr);

    // Every prototype (and options constructor) was destroyed during initialisation.
    EXPECT_EQ(Counters::live, 0);
}

TEST_F(DeclarationTest, RegistrationIsACopyThatOutlivesThePrototype) {
    OrbStrongModule module("M", L"", "M", nullptr, nullptr);
    module.Initialize(); // no initialisation function: nothing registered
    EXPECT_TRUE(module.GetRegistrations().empty());
    // Watches the prototype without owning it, so it can tell whether the registration kept a
    // share.
    std::weak_ptr<CommandBase> watch;
    {
        // The block holds the sole owner of the prototype. If Register kept the object and not a
        // copy of its declaration, the watch would not have expired after the block.
        std::shared_ptr<CommandBase> prototype = Create<Describe>();
        watch = prototype;
        module.Register(*prototype, &Create<Describe>);
    }
    ASSERT_TRUE(watch.expired());
    ASSERT_EQ(module.GetRegistrations().size(), 1u);

    const CommandRegistration& reg = module.GetRegistrations()[0];
    const CommandDeclaration& d = reg.declaration;
    EXPECT_FALSE(reg.isOptionsConstructor);
    EXPECT_EQ(reg.create, &Create<Describe>);
    EXPECT_EQ(d.name, "Describe");
    EXPECT_EQ(d.description, L"Repeats a text");
    ASSERT_EQ(d.properties.size(), 4u);
    const std::wstring none = CommandBase::EMPTY_DETAILED_DESCRIPTION;
    // The properties come in declaration order, with ids second, whereas the argument names
    // checked below put ids last. The two orders are independent, and positional values follow the
    // argument names.
    ExpectProperty(d.properties[0], "text", L"The text", none, PropertyBase::InArg,
                   PropertyBase::RequiredArg, "str", false);
    ExpectProperty(d.properties[1], "ids", L"Ids to append", none, PropertyBase::InArg,
                   PropertyBase::OptionalArg, "list of ids", false);
    ExpectProperty(d.properties[2], "count", L"How often", L"Defaults to once", PropertyBase::InArg,
                   PropertyBase::OptionalArg, "int", true);
    ExpectProperty(d.properties[3], "loud", L"Upper case", none, PropertyBase::InArg,
                   PropertyBase::OptionalArg, "bool", true);
    ASSERT_TRUE(d.hasReturnValue);
    // The return value is kept apart from the four properties, under a fixed name and with the
    // direction out.
    ExpectProperty(d.returnValue, "returnValue", L"The repeated text", none, PropertyBase::OutArg,
                   PropertyBase::RequiredArg, "str", false);
    EXPECT_EQ(d.argumentNames, (std::vector<std::string>{"text", "count", "loud", "ids"}));
    EXPECT_TRUE(d.containsOptionalProperties);

    // Two creations give two distinct objects.
    const std::shared_ptr<CommandBase> a = reg.create();
    const std::shared_ptr<CommandBase> b = reg.create();
    EXPECT_NE(a, b);
    EXPECT_EQ(Counters::live, 2);
}

TEST_F(DeclarationTest, CommandWithoutPropertiesDeclaresEmptyArgumentsAndNoReturnValue) {
    // Made directly, without a module: the constructor alone completes the declaration. A command
    // with nothing to return gives a null return value.
    const Touch touch;
    EXPECT_EQ(touch.GetName(), "Touch");
    EXPECT_EQ(touch.GetCommandName(), "Touch");
    EXPECT_TRUE(touch.GetArgumentNames().empty());
    EXPECT_TRUE(touch.GetReflectionInfo().GetProperties().empty());
    EXPECT_EQ(touch.GetReflectionInfo().GetReturnValue(), nullptr);
    EXPECT_FALSE(touch.GetReflectionInfo().ContainsOptionalProperties());
    EXPECT_EQ(const_cast<Touch&>(touch).GetWeakReturnValue(), nullptr);
}

namespace {
// A command whose declaration a test makes piece by piece.
class Scratch : public TestCommand {
public:
    void RunImpl() override {}
    std::uint64_t SizeOfImpl() const override { return sizeof(Scratch); }
    // Two members of different types, so that a test can declare two properties, or an input and a
    // return value, on the same object.
    int a = 0;
    bool b = false;
};
} // namespace

TEST_F(DeclarationTest, ContainsOptionalPropertiesLooksAtInputsAndReturnValue) {
    struct Case {
        const char* what;
        PropertyBase::ArgRequirement input;
        PropertyBase::ArgRequirement returned;
        bool expected;
    };
    // One optional property is enough, and it may be the return value; the middle row has a
    // required return value and the last a required input.
    const Case cases[] = {
        {"all required", CommandBase::Required, CommandBase::Required, false},
        {"optional input", CommandBase::Optional, CommandBase::Required, true},
        {"optional return value", CommandBase::Required, CommandBase::Optional, true},
    };
    for (const Case& c : cases) {
        // A new command for each row, as declaring "a" again on the same object would be an error.
        Scratch command;
        StrongCommandDeclarer::Info(command, "Scratch", L"");
        StrongCommandDeclarer::Input<&Scratch::a, IntType>(command, "a", L"", L"", c.input);
        StrongCommandDeclarer::Return<&Scratch::b, BoolType>(command, L"", c.returned);
        EXPECT_EQ(command.GetReflectionInfo().ContainsOptionalProperties(), c.expected) << c.what;
    }
}

TEST_F(DeclarationTest, WrongDeclarationsAreLogicErrors) {
    using D = StrongCommandDeclarer;
    struct Case {
        const char* what;
        std::function<void(Scratch&)> declare;
        const char* messagePart;
    };
    // Each function gets a new command that already has a name, so the step it takes is the sole
    // mistake. The "property twice" row uses different members and types, which shows that the
    // name alone makes a duplicate. Two rows pass a property with a null implementation, once as
    // an input and once as a return value.
    const Case cases[] = {
        {"empty name", [](Scratch& c) { D::Info(c, "", L"x"); }, "without a name"},
        {"property twice",
         [](Scratch& c) {
             D::Input<&Scratch::a, IntType>(c, "a", L"", L"", CommandBase::Required);
             D::Input<&Scratch::b, BoolType>(c, "a", L"", L"", CommandBase::Required);
         },
         "\"a\" declared twice"},
        {"property without implementation",
         [](Scratch& c) {
             D::RegisterHandle(c, TestProperty(std::shared_ptr<PropertyImplBase>()));
         },
         "without implementation"},
        {"return value without implementation",
         [](Scratch& c) {
             c.GetReflectionInfo().RegisterReturnValue(
                 TestProperty(std::shared_ptr<PropertyImplBase>()));
         },
         "without implementation"},
        {"argument naming no property", [](Scratch& c) { D::Arguments(c, {"nope"}); },
         "\"nope\" names no input property"},
        {"argument listed twice",
         [](Scratch& c) {
             D::Input<&Scratch::a, IntType>(c, "a", L"", L"", CommandBase::Required);
             D::Arguments(c, {"a", "a"});
         },
         "\"a\" listed twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch command;
        StrongCommandDeclarer::Info(command, "Scratch", L"");
        try {
            c.declare(command);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            // Looks for a part of the message, so the rest of the wording may change. The handler
            // also takes types derived from std::logic_error, such as std::invalid_argument.
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
}

TEST_F(DeclarationTest, ModuleRefusesUnusableRegistrations) {
    OrbStrongModule module("M", L"", "M", nullptr, nullptr);
    const std::shared_ptr<CommandBase> describe = Create<Describe>();
    // A registration without a creation function could not make the command later, so it is
    // refused at once.
    EXPECT_THROW(module.Register(*describe, nullptr), std::invalid_argument);

    // Scratch declares nothing in its constructor, so it has no name here. The creation function
    // is valid, which leaves the name as the sole reason for the refusal.
    Scratch unnamed;
    EXPECT_THROW(module.Register(unnamed, &Create<Touch>), std::logic_error);

    module.Register(*describe, &Create<Describe>);
    // A second plain registration would hide the first from lookups by name.
    EXPECT_THROW(module.Register(*describe, &Create<Describe>), std::logic_error);
    // The options constructor of the same command is a registration of another kind.
    const CommandOptionsConstructor options(Create<Describe>());
    module.Register(options, &CreateOptionsConstructor<Describe>);
    // Two entries after five attempts: the three refused ones left nothing behind.
    ASSERT_EQ(module.GetRegistrations().size(), 2u);
    EXPECT_TRUE(module.GetRegistrations()[1].isOptionsConstructor);
}

// Names found by their length and first eight bytes (a shorter name by all its bytes), then the
// rest: names that share a prefix, a length or both, short ones differing in one byte, long ones
// differing only in the middle, and enough of them that the module's name table grows more than
// once. A call by name finds them as well, in any order: the command found last is tried first.
TEST_F(DeclarationTest, ModuleFindsEachNameAmongNamesThatShareTheirStart) {
    // "SetLineWidth1234" and "SetLineWidth1235" have the same length of 16 and the same first
    // eight bytes, "SetLineW", so the last byte has to decide. "SetLineW" is exactly eight bytes
    // long, and "SetLine" and "SetLineWi" lie on either side of that limit.
    std::vector<std::string> names = {"A",
                                      "AB",
                                      "AAB",
                                      "ABB",
                                      "Vers",
                                      "Verz",
                                      "Versio",
                                      "Version",
                                      "Vexsion",
                                      "SetLine",
                                      "SetLineW",
                                      "SetLineWi",
                                      "SetLineWidth",
                                      "SetLineWidtH",
                                      "SetLineWidth1234",
                                      "SetLineWidth1235",
                                      "SetLineWidth12345",
                                      "SetLineWidth_middle_a_end",
                                      "SetLineWidth_middle_b_end"};
    // Brings the list to 39 names. Command10 to Command19 agree in length and in their first eight
    // bytes, "Command1", and differ in the ninth.
    for (int i = 0; i < 20; ++i) {
        names.push_back("Command" + std::to_string(i));
    }
    OrbStrongModule module("M", L"", "M", nullptr, nullptr);
    for (const std::string& name : names) {
        Scratch prototype;
        StrongCommandDeclarer::Info(prototype, name, L"");
        // All names share one creation function, as the test looks commands up and never runs
        // them. Registering in list order makes entry i belong to names[i].
        module.Register(prototype, &Create<Touch>);
    }
    // Taken after the last Register, as a list that still grows could move its entries and change
    // their addresses.
    const std::vector<CommandRegistration>& registrations = module.GetRegistrations();
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(module.FindCommand(names[i]), &registrations[i]) << names[i];
    }
    // Near misses: "Versiom" has the length of "Version" and differs in the last byte,
    // "SetLineWidth123456" extends a registered name by one byte, and "Command20" is one past the
    // last number.
    const std::vector<std::string> missing = {"",
                                              "B",
                                              "BA",
                                              "ABA",
                                              "Verx",
                                              "Versiom",
                                              "SetLineWidtx",
                                              "SetLineWidth1236",
                                              "SetLineWidth_middle_c_end",
                                              "SetLineWidth123456",
                                              "Command20"};
    for (const std::string& name : missing) {
        EXPECT_EQ(module.FindCommand(name), nullptr) << name;
    }
    // Each name twice (the second found first), then every name after every other one.
    const auto found = [&](const std::string& name) { return PreparedCommand(module, name); };
    for (const std::string& name : names) {
        EXPECT_EQ(found(name).GetQualifiedName(), "M." + name);
        EXPECT_EQ(found(name).GetQualifiedName(), "M." + name);
    }
    for (const std::string& before : names) {
        for (const std::string& name : names) {
            // Looks up the first name of the pair again each time, because the check below it
            // changes which command was found last. This gives 39 times 39 ordered pairs.
            found(before);
            EXPECT_EQ(found(name).GetQualifiedName(), "M." + name) << "after " << before;
        }
        for (const std::string& name : missing) {
            EXPECT_THROW(found(name), CommandCallError) << name << " after " << before;
        }
    }
}

TEST_F(DeclarationTest, ModuleGivesExtraDescriptionWhenItHasOne) {
    // The text comes from the function passed last; Initialize has not been called and is not
    // needed for it.
    const OrbStrongModule module("M", L"", "M", nullptr, [] { return std::wstring(L"more"); });
    EXPECT_EQ(module.GetExtraDescription(), L"more");
}

TEST_F(DeclarationTest, OptionsConstructorSharesTheWrappedCommandAndItsDeclaration) {
    // A null command is refused on construction, so an options constructor that exists has a
    // command to pass calls on to.
    EXPECT_THROW(CommandOptionsConstructor{std::shared_ptr<CommandBase>()}, std::invalid_argument);

    std::shared_ptr<CommandBase> wrapped = Create<Describe>();
    const std::weak_ptr<CommandBase> watch = wrapped;
    auto options = std::make_shared<CommandOptionsConstructor>(wrapped);
    // Gives up the test's own share, so from here on the options constructor alone keeps the
    // command alive.
    wrapped.reset();
    ASSERT_FALSE(watch.expired()) << "the options constructor must share ownership";

    EXPECT_TRUE(options->IsAConstructor());
    // The pointer from lock lives until the end of the statement, so it does not extend the
    // command's life beyond the final check.
    EXPECT_FALSE(watch.lock()->IsAConstructor());
    EXPECT_EQ(options->GetCommandName(), "Describe");
    EXPECT_EQ(options->GetName(), "Describe");
    EXPECT_EQ(options->GetDescription(), L"Repeats a text");
    EXPECT_EQ(options->GetArgumentNames(), watch.lock()->GetArgumentNames());
    EXPECT_EQ(options->GetReflectionInfo().GetProperties().size(), 4u);
    EXPECT_TRUE(options->GetReflectionInfo().ContainsOptionalProperties());
    // The size is that of the wrapper itself, not of the Describe inside it.
    EXPECT_EQ(options->SizeOfImpl(), sizeof(CommandOptionsConstructor));

    // Its properties act on the wrapped command, and running it runs that command.
    ASSERT_NE(options->FindProperty("text"), nullptr);
    // Sets the text through the wrapper's property; with count 2 the run must then return "abab",
    // which it can do only if both values reached the wrapped command.
    ASSERT_TRUE(options->FindProperty("text")->SetFrom(WeakValue::MakeWText(L"ab")));
    ASSERT_TRUE(options->FindProperty("count")->SetFrom(WeakValue::MakeInteger(2)));
    const int runs = Counters::runs;
    options->Run();
    // Rises by one, so the run is passed on a single time and the wrapper adds no run of its own.
    EXPECT_EQ(Counters::runs, runs + 1);
    const std::shared_ptr<WeakValue> result = options->GetWeakReturnValue();
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->AsWText(), nullptr);
    EXPECT_EQ(*result->AsWText(), L"abab");

    // Drops the last owner. The watch would stay valid if the read result or a property lookup had
    // kept the command.
    options.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(DeclarationTest, OptionsRegistrationMakesAnOptionsConstructor) {
    const std::shared_ptr<OrbStrongModule> module = MakeTestModule();
    // Index 2 follows the plain entry of Describe at index 1, and both must give the arguments in
    // the same order.
    const CommandRegistration& options = module->GetRegistrations()[2];
    ASSERT_TRUE(options.isOptionsConstructor);
    EXPECT_EQ(options.declaration.argumentNames,
              module->GetRegistrations()[1].declaration.argumentNames);
    // The creation function stored with this entry makes the wrapper together with a new Describe
    // inside it, so the caller gets a ready object.
    const std::shared_ptr<CommandBase> made = options.create();
    EXPECT_TRUE(made->IsAConstructor());
    EXPECT_EQ(made->GetCommandName(), "Describe");
    EXPECT_EQ(Counters::live, 1); // the wrapped command; the wrapper is no test command
}
