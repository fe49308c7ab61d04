// The declaring routines' checks: with type tags that answer IsESPrimitive the other way, each
// routine refuses with its exact message and the declaration stops there.
#include "plugin/HoopsScriptStrongCommands.h"

#include "framework/HoopsViewCommandBase.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <orbcommands/OrbStrongModule.h>
#include <orbcommands/StrongTypes.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using namespace Lumo::HOOPS;
using OrbCommandsNamespace::BoolType;
using OrbCommandsNamespace::WStringType;

// Converts like Base but answers IsESPrimitive with Primitive.
template <class Base, class T, bool Primitive>
class FlippedTag : public OrbCommandsNamespace::StrongTypeBase {
public:
    // One object for each combination of template arguments, made on first use.
    static const FlippedTag& GetInstance() {
        static const FlippedTag tag;
        return tag;
    }
    // Extracting and creating values is left to Base, so the answer of IsESPrimitive is the
    // difference the declaring routines meet.
    static bool Extract(const WeakValue& value, T& out) { return Base::Extract(value, out); }
    static std::shared_ptr<WeakValue> CreateWeakValue(const T& value) {
        return Base::CreateWeakValue(value);
    }
    bool IsESPrimitive() const override { return Primitive; }
    const char* GetTypeName() const override { return Base::GetInstance().GetTypeName(); }
};
using PrimitiveWString = FlippedTag<WStringType, std::wstring, true>;
using NonPrimitiveBool = FlippedTag<BoolType, bool, false>;

// A command declared like "SaveHMF" ("filename" text in, bool out) or like "setShadow" ("on"
// bool in, bool out), with the tags given.
class Declarable : public HoopsViewCommandBase {
public:
    // Nothing is run in these tests; only the declarations matter.
    void RunImpl() override {}
    std::uint64_t SizeOfImpl() const override { return sizeof(Declarable); }

    // The order is what the tests measure: command info, property, return value, argument list. A
    // refused FileNameTag leaves no property behind, while a refused ReturnTag leaves "filename"
    // registered and no return value.
    template <class FileNameTag, class ReturnTag> static void DeclareSaveHmf(CommandBase* command) {
        using FileName = PropertyAccessors<Declarable, &Declarable::fileName>;
        using Result = PropertyAccessors<Declarable, &Declarable::result>;
        // Comes first because the refusal messages quote the command name set here.
        StrongCommandDeclarer::RegisterCommandInfo(command, "SaveHMF", L"Saves.");
        StrongCommandDeclarer::DeclareNonPrimitiveProperty<std::wstring, FileNameTag>(
            command, "filename", L"File.", CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In,
            CommandBase::Required, &FileName::Set, &FileName::Get, &FileName::SetHandle,
            &FileName::GetHandle);
        StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, ReturnTag>(
            command, L"Result.", CommandBase::EMPTY_DETAILED_DESCRIPTION, &Result::Set,
            &Result::Get, &Result::SetHandle, &Result::GetHandle);
        ArgumentList arguments;
        // The argument refers to the property by the name it was declared with above.
        arguments.AddArgument("filename");
        StrongCommandDeclarer::RegisterArgList(command, arguments);
    }

    // The return value uses the real BoolType, so only the property can be refused here.
    template <class OnTag> static void DeclareSetShadow(CommandBase* command) {
        using On = PropertyAccessors<Declarable, &Declarable::on>;
        using Result = PropertyAccessors<Declarable, &Declarable::result>;
        StrongCommandDeclarer::RegisterCommandInfo(command, "setShadow", L"Shadow.");
        StrongCommandDeclarer::DeclarePrimitiveProperty<bool, OnTag>(
            command, "on", L"On.", CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In,
            CommandBase::Required, &On::Set, &On::Get, &On::SetHandle, &On::GetHandle);
        StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, BoolType>(
            command, L"Result.", CommandBase::EMPTY_DETAILED_DESCRIPTION, &Result::Set,
            &Result::Get, &Result::SetHandle, &Result::GetHandle);
        ArgumentList arguments;
        arguments.AddArgument("on");
        StrongCommandDeclarer::RegisterArgList(command, arguments);
    }

    // Without any input the return value is the first thing that can be refused, so no property is
    // registered in either outcome.
    template <class ReturnTag> static void DeclareVersion(CommandBase* command) {
        using Text = PropertyAccessors<Declarable, &Declarable::text>;
        StrongCommandDeclarer::RegisterCommandInfo(command, "Version", L"Version.");
        StrongCommandDeclarer::DeclareNonPrimitiveReturnValue<std::wstring, ReturnTag>(
            command, L"Version.", CommandBase::EMPTY_DETAILED_DESCRIPTION, &Text::Set, &Text::Get,
            &Text::SetHandle, &Text::GetHandle);
        ArgumentList arguments;
        // The list is registered even though it is empty.
        StrongCommandDeclarer::RegisterArgList(command, arguments);
    }

    // These fields are the storage behind the accessors, which reach them through the member
    // pointers given as template arguments.
    std::wstring fileName;
    std::wstring text;
    bool on = false;
    bool result = false;
};

// One row of the table: a declaration with a wrong tag, the text it must throw and what is
// registered by then.
struct RefusedDeclaration {
    // Also serves as the test name, so it has to be unique and made of letters, digits and
    // underscores only.
    const char* what;
    // Each template instantiation is an ordinary static function, so its address fits this
    // pointer.
    void (*declare)(CommandBase*);
    const char* message;
    std::size_t propertiesBefore; // input properties registered before the refusal
};

void PrintTo(const RefusedDeclaration& c, std::ostream* out) {
    *out << c.what;
}

class RefusedDeclarationTest : public ::testing::TestWithParam<RefusedDeclaration> {};

TEST_P(RefusedDeclarationTest, ThrowsItsMessageAndRegistersNothingAfterIt) {
    const RefusedDeclaration& c = GetParam();
    // Built before the declaration and outside the try block, so the partly declared command can
    // still be looked at after the throw.
    Declarable command;
    try {
        c.declare(&command);
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        // The whole text is compared, including the two spaces in "return property  of".
        EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(command.GetReflectionInfo().GetProperties().size(), c.propertiesBefore);
    // Holds for every row: the return value is either the thing refused or comes after it. The
    // argument list comes later still.
    EXPECT_EQ(command.GetReflectionInfo().GetReturnValue(), nullptr);
    EXPECT_TRUE(command.GetArgumentNames().empty());
}

// Each routine gets the tag that contradicts it: the primitive ones a bool that denies being
// primitive, the others a wide string that claims to be. The count is 1 only in the third row,
// where "filename" passed before the return value was refused.
INSTANTIATE_TEST_SUITE_P(
    Routines, RefusedDeclarationTest,
    ::testing::Values(
        RefusedDeclaration{"PrimitivePropertyOfNonPrimitiveType",
                           &Declarable::DeclareSetShadow<NonPrimitiveBool>,
                           "You have incorrectly defined a property (on) of strong command "
                           "(setShadow) as a primitive type.",
                           0},
        RefusedDeclaration{"NonPrimitivePropertyOfPrimitiveType",
                           &Declarable::DeclareSaveHmf<PrimitiveWString, BoolType>,
                           "You have incorrectly defined a property (filename) of strong "
                           "command (SaveHMF) as a non-primitive type.",
                           0},
        RefusedDeclaration{"PrimitiveReturnValueOfNonPrimitiveType",
                           &Declarable::DeclareSaveHmf<WStringType, NonPrimitiveBool>,
                           "You have incorrectly defined the return property  of strong "
                           "command (SaveHMF) as a primitive type.",
                           1},
        RefusedDeclaration{"NonPrimitiveReturnValueOfPrimitiveType",
                           &Declarable::DeclareVersion<PrimitiveWString>,
                           "You have incorrectly defined the return property  of strong "
                           "command (Version) as a non-primitive type.",
                           0}),
    [](const ::testing::TestParamInfo<RefusedDeclaration>& test) { return test.param.what; });

TEST(DeclarationTest, WithTheRealTagsTheSameDeclarationsSucceedInOrder) {
    Declarable command;
    // The same function as in the refused rows, now with tags that match the routines.
    Declarable::DeclareSaveHmf<WStringType, BoolType>(&command);
    EXPECT_EQ(command.GetName(), "SaveHMF");
    ASSERT_EQ(command.GetReflectionInfo().GetProperties().size(), 1U);
    EXPECT_EQ(command.GetReflectionInfo().GetProperties()[0]->GetName(), "filename");
    ASSERT_NE(command.GetReflectionInfo().GetReturnValue(), nullptr);
    // No declaration passes this name, the Out direction or the Required setting; the return value
    // routines supply them.
    EXPECT_EQ(command.GetReflectionInfo().GetReturnValue()->GetName(), "returnValue");
    EXPECT_EQ(command.GetReflectionInfo().GetReturnValue()->GetInOutType(), CommandBase::Out);
    EXPECT_EQ(command.GetReflectionInfo().GetReturnValue()->GetRequirement(),
              CommandBase::Required);
    EXPECT_EQ(command.GetArgumentNames(), std::vector<std::string>{"filename"});

    Declarable version;
    Declarable::DeclareVersion<WStringType>(&version);
    EXPECT_TRUE(version.GetArgumentNames().empty());
    EXPECT_NE(version.GetReflectionInfo().GetReturnValue(), nullptr);
}

// A command whose constructor's declaration is refused.
class RefusedInConstructor : public Declarable {
public:
    // The throw leaves the constructor, so no command object comes into being; the base part
    // already built is destroyed and the memory released.
    RefusedInConstructor() { DeclareSaveHmf<PrimitiveWString, BoolType>(this); }
    static std::shared_ptr<CommandBase> Create() {
        return std::shared_ptr<CommandBase>(new RefusedInConstructor());
    }
};

// Gives the template instance a plain function whose address can be passed on registration.
std::shared_ptr<CommandBase> CreateRefusedOptionsConstructor() {
    return CreateOptionsConstructor<&RefusedInConstructor::Create>();
}

// The refused command stands between two good ones, so the test can tell what came before the
// refusal from what would come after it.
void RegisterVersionThenRefusedThenShadow(OrbStrongModule& module) {
    RegisterCommandClass(module, &CreateVersion, &CreateVersionOptionsConstructor);
    RegisterCommandClass(module, &RefusedInConstructor::Create, &CreateRefusedOptionsConstructor);
    RegisterCommandClass(module, &CreateSetShadow, &CreateSetShadowOptionsConstructor);
}

TEST(DeclarationTest, RefusalInAConstructorStopsTheModuleAtThatCommand) {
    // The registering function is only handed over here; the throw is expected from Initialize,
    // not from this constructor.
    OrbStrongModule module("test", L"test module", "T", &RegisterVersionThenRefusedThenShadow,
                           nullptr);
    EXPECT_THROW(module.Initialize(), std::logic_error);
    // The earlier registration stays, nothing after the refused command was made.
    ASSERT_EQ(module.GetRegistrations().size(), 1U);
    // The one entry being "Version" shows that neither the refused command nor the shadow command
    // was recorded.
    EXPECT_EQ(module.GetRegistrations()[0].declaration.name, "Version");
}

} // namespace
