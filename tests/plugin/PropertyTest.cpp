// The property adapters: conversion through the type tags, the static and handle accessors
// with their errors, and the conversion of errors raised inside a handle accessor.
#include "framework/Property.h"
#include "framework/HoopsViewCommandBase.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include "FailingAllocator.h"

#include <lumocore/HostError.h>
#include <orbcommands/StrongTypes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace Lumo::HOOPS;
using OrbCommandsNamespace::BoolType;
using OrbCommandsNamespace::IntType;
using OrbCommandsNamespace::VectorOfUIntPtrType;
using OrbCommandsNamespace::WStringType;
using Ids = std::vector<std::uint64_t>;

// One input of each value type, and a bool return value.
class AllKinds : public HoopsViewCommandBase {
public:
    // Covers both declaration paths: bool and int are declared as primitive, the text and the id
    // list as non-primitive. The handle getters differ accordingly, the bool one returning a value
    // and the text one a new object.
    AllKinds() {
        using Flag = PropertyAccessors<AllKinds, &AllKinds::flag>;
        using Number = PropertyAccessors<AllKinds, &AllKinds::number>;
        using Text = PropertyAccessors<AllKinds, &AllKinds::text>;
        using IdList = PropertyAccessors<AllKinds, &AllKinds::ids>;
        using Result = PropertyAccessors<AllKinds, &AllKinds::result>;
        const std::wstring& none = CommandBase::EMPTY_DETAILED_DESCRIPTION;
        StrongCommandDeclarer::RegisterCommandInfo(this, "allKinds", L"All kinds.");
        StrongCommandDeclarer::DeclarePrimitiveProperty<bool, BoolType>(
            this, "flag", L"Flag.", none, In, Required, &Flag::Set, &Flag::Get, &Flag::SetHandle,
            &Flag::GetHandle);
        StrongCommandDeclarer::DeclarePrimitiveProperty<int, IntType>(
            this, "number", L"Number.", none, In, Required, &Number::Set, &Number::Get,
            &Number::SetHandle, &Number::GetHandle);
        // The one property with a detailed description of its own, which a later test reads back;
        // the others share the empty one.
        StrongCommandDeclarer::DeclareNonPrimitiveProperty<std::wstring, WStringType>(
            this, "text", L"Text.", L"More about the text.", In, Required, &Text::Set, &Text::Get,
            &Text::SetHandle, &Text::GetHandle);
        StrongCommandDeclarer::DeclareNonPrimitiveProperty<Ids, VectorOfUIntPtrType>(
            this, "ids", L"Ids.", none, In, Required, &IdList::Set, &IdList::Get,
            &IdList::SetHandle, &IdList::GetHandle);
        StrongCommandDeclarer::DeclarePrimitiveReturnValue<bool, BoolType>(
            this, L"Result.", none, &Result::Set, &Result::Get, &Result::SetHandle,
            &Result::GetHandle);
        // Registered empty on purpose of these tests' access: they reach properties by name, not
        // by argument position.
        ArgumentList arguments;
        StrongCommandDeclarer::RegisterArgList(this, arguments);
    }
    void RunImpl() override {}
    std::uint64_t SizeOfImpl() const override { return sizeof(AllKinds); }

    // Throws on an unknown name, so a misspelt one ends the test with a message instead of a null
    // dereference. The local share ends on return, so the reference is good only while the command
    // itself keeps the property.
    PropertyImplBase& Property(const std::string& name) {
        std::shared_ptr<PropertyImplBase> found = FindProperty(name);
        if (!found) {
            throw std::logic_error("no property " + name);
        }
        return *found;
    }

    // The starting values of the four inputs differ from the accepted values in Conversions (false
    // against true, 1 against -7, and so on). Otherwise a set that did nothing would pass.
    bool flag = false;
    int number = 1;
    std::wstring text = L"before";
    Ids ids{1, 2};
    bool result = false;
};

// A command of another class.
class Other : public HoopsViewCommandBase {
public:
    void RunImpl() override {}
    std::uint64_t SizeOfImpl() const override { return sizeof(Other); }
};

// The members as one comparable value.
std::string Snapshot(const AllKinds& c) {
    // A fresh command gives "0|1|98,101,102,111,114,101,|1,2,". Characters are written as numbers
    // so that wide text fits a narrow string. The return value's member is left out, so a change
    // to it goes unseen here.
    std::string s = std::to_string(c.flag) + "|" + std::to_string(c.number) + "|";
    for (wchar_t w : c.text) {
        s += std::to_string(static_cast<long>(w)) + ",";
    }
    s += "|";
    for (std::uint64_t id : c.ids) {
        s += std::to_string(id) + ",";
    }
    return s;
}

// One row of the conversion test: a value the property must take, one it must refuse, and a check
// that the accepted value reached the member.
struct Conversion {
    const char* property;
    std::shared_ptr<const WeakValue> accepted;
    std::shared_ptr<const WeakValue> rejected;
    std::function<bool(const AllKinds&)> holdsAccepted;
};

std::vector<Conversion> Conversions() {
    // The refused values show that nothing is coerced: integer 1 is no bool, true is no text, and
    // the text "1, 2" is not parsed into ids. For the int property the kind is right but 1 << 40 =
    // 1099511627776 exceeds a 32-bit int. The id ~0 = 18446744073709551615 checks that all 64
    // unsigned bits survive.
    return {
        {"flag", WeakValue::MakeBool(true), WeakValue::MakeInteger(1),
         [](const AllKinds& c) { return c.flag; }},
        {"number", WeakValue::MakeInteger(-7), WeakValue::MakeInteger(std::int64_t{1} << 40),
         [](const AllKinds& c) { return c.number == -7; }},
        {"text", WeakValue::MakeWText(L"after"), WeakValue::MakeBool(true),
         [](const AllKinds& c) { return c.text == L"after"; }},
        {"ids", WeakValue::MakeIdList({~std::uint64_t{0}, 9}), WeakValue::MakeWText(L"1, 2"),
         [](const AllKinds& c) {
             return c.ids == Ids{~std::uint64_t{0}, 9};
         }},
    };
}

TEST(PropertyTest, RejectedValueLeavesTheMemberAndAcceptedValueIsStored) {
    for (const Conversion& c : Conversions()) {
        SCOPED_TRACE(c.property);
        // A new command for each row, so an accepted value from one row cannot affect the snapshot
        // of the next.
        AllKinds command;
        PropertyImplBase& property = command.Property(c.property);
        const std::string before = Snapshot(command);

        EXPECT_FALSE(property.CanSetFrom(c.rejected));
        // The refused set comes before the snapshot comparison, so that one comparison proves that
        // neither this call nor either CanSetFrom call wrote anything.
        EXPECT_FALSE(property.SetFrom(c.rejected));
        EXPECT_TRUE(property.CanSetFrom(c.accepted));
        EXPECT_EQ(Snapshot(command), before); // CanSetFrom never writes

        EXPECT_TRUE(property.SetFrom(c.accepted));
        EXPECT_TRUE(c.holdsAccepted(command));
    }
}

TEST(PropertyTest, GetIntoReplacesTheOutputWithTheMembersValue) {
    AllKinds command;
    command.result = true;
    command.text = L"x\u00e9";
    // Starts as an integer, a kind neither property produces. AsBool giving a result then proves
    // that the old value was replaced, and the second GetInto in turn replaces the bool with text.
    std::shared_ptr<WeakValue> out = WeakValue::MakeInteger(5);

    command.GetReflectionInfo().GetReturnValue()->GetInto(out);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->AsBool(), nullptr);
    EXPECT_TRUE(*out->AsBool());

    command.Property("text").GetInto(out);
    ASSERT_NE(out->AsWText(), nullptr);
    EXPECT_EQ(*out->AsWText(), L"x\u00e9");
}

TEST(PropertyTest, ReportsItsTypeAndPrimitiveness) {
    AllKinds command;
    // Addresses are compared, not contents: a property must hand out the shared instance of its
    // type tag, not a tag object of its own.
    EXPECT_EQ(&command.Property("flag").GetStrongType(), &BoolType::GetInstance());
    EXPECT_EQ(&command.Property("number").GetStrongType(), &IntType::GetInstance());
    EXPECT_EQ(&command.Property("text").GetStrongType(), &WStringType::GetInstance());
    EXPECT_EQ(&command.Property("ids").GetStrongType(), &VectorOfUIntPtrType::GetInstance());
    EXPECT_TRUE(command.Property("flag").IsPrimitive());
    EXPECT_TRUE(command.Property("number").IsPrimitive());
    EXPECT_FALSE(command.Property("text").IsPrimitive());
    EXPECT_FALSE(command.Property("ids").IsPrimitive());
    EXPECT_EQ(command.Property("text").GetDetailedDescription(), L"More about the text.");
}

TEST(PropertyTest, CreateStrongTypePropertyCarriesNameAndDescription) {
    AllKinds command;
    const OrbCommandsNamespace::StrongTypePropertyBase strong =
        command.Property("ids").CreateStrongTypeProperty();
    EXPECT_EQ(strong.GetName(), "ids");
    EXPECT_EQ(strong.GetDescription(), L"Ids.");
}

// Handle accessors, reached the way the strong-type side reaches them.
using BoolGetter = bool (*)(const std::shared_ptr<CommandBase>*);
using BoolSetter = void (*)(std::shared_ptr<CommandBase>*, bool);
using TextGetter = std::wstring* (*)(const std::shared_ptr<CommandBase>*);
using TextSetter = void (*)(std::shared_ptr<CommandBase>*, const std::wstring&);

// Casts the stored pointer back to its real signature. The compiler cannot check F, and calling
// through a type other than the accessor's own is undefined behaviour, so F has to match the
// property's value type.
template <class F> F Getter(PropertyImplBase& p) {
    return reinterpret_cast<F>(p.GetGetterFunctionPointer());
}
template <class F> F Setter(PropertyImplBase& p) {
    return reinterpret_cast<F>(p.GetSetterFunctionPointer());
}

TEST(PropertyTest, HandleAccessorsReadAndWriteThroughTheHandle) {
    auto made = std::make_shared<AllKinds>();
    // The accessors take the address of a shared pointer to the base class, not the command
    // itself. This handle and made share one object, so writes through the handle can be read from
    // made.
    std::shared_ptr<CommandBase> handle = made;

    Setter<BoolSetter>(made->Property("flag"))(&handle, true);
    EXPECT_TRUE(made->flag);
    EXPECT_TRUE(Getter<BoolGetter>(made->Property("flag"))(&handle));

    Setter<TextSetter>(made->Property("text"))(&handle, L"set by handle");
    EXPECT_EQ(made->text, L"set by handle");
    // A new text that the caller owns.
    std::unique_ptr<std::wstring> copy(Getter<TextGetter>(made->Property("text"))(&handle));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, L"set by handle");
    // The getter's result is deleted by the caller, so it must never be the member's own address.
    EXPECT_NE(copy.get(), &made->text);
}

// Turns the outcome of a call into text, so that one comparison checks both error type and
// message. A standard error of another type gives "wrong type: ..." and a normal return gives "no
// error", neither of which equals an expected message. Classes derived from E also count as E, and
// exceptions outside std::exception pass through.
template <class E> std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& error) {
        return error.what();
    } catch (const std::exception& error) {
        // The reference is to a polymorphic class, so typeid names the type actually thrown, not
        // std::exception.
        return std::string("wrong type: ") + typeid(error).name() + ": " + error.what();
    }
    return "no error";
}

TEST(PropertyTest, HandleAccessorErrors) {
    auto made = std::make_shared<AllKinds>();
    PropertyImplBase& flag = made->Property("flag");
    PropertyImplBase& text = made->Property("text");
    std::shared_ptr<CommandBase> empty;
    std::shared_ptr<CommandBase> other = std::make_shared<Other>();

    // A null handle pointer: std::invalid_argument, not converted.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { Getter<BoolGetter>(flag)(nullptr); }),
              "null command pointer in get static method");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { Setter<BoolSetter>(flag)(nullptr, true); }),
              "null command pointer in set static method");
    // The text getter returns an object the caller owns. The delete does nothing while the call
    // throws, but keeps the text from leaking if it ever returns.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { delete Getter<TextGetter>(text)(nullptr); }),
              "null command pointer in get static method");

    // A handle without a command, and one on a command of another class: the static
    // accessor's error arrives as std::runtime_error with the same text.
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Getter<BoolGetter>(flag)(&empty); }),
              "null command pointer in get static method");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Setter<BoolSetter>(flag)(&empty, true); }),
              "null command pointer in set static method");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Getter<BoolGetter>(flag)(&other); }),
              "invalid command type pointer in get static method");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { delete Getter<TextGetter>(text)(&other); }),
              "invalid command type pointer in get static method");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Setter<TextSetter>(text)(&other, L"x"); }),
              "invalid command type pointer in set static method");
    // The accessors were taken from made's properties, yet they carry no object with them: they
    // act only on the command in the handle passed in. So made keeps its starting text throughout.
    EXPECT_EQ(made->text, L"before");
}

// Called directly, the static accessors throw std::invalid_argument for a null command as well as
// for one of another class. The change to std::runtime_error belongs to the handle accessors
// alone.
TEST(PropertyTest, StaticAccessorErrors) {
    using Text = PropertyAccessors<AllKinds, &AllKinds::text>;
    Other other;
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { Text::Get(nullptr); }),
              "null command pointer in get static method");
    EXPECT_EQ(MessageOf<std::invalid_argument>([] { Text::Set(nullptr, L"x"); }),
              "null command pointer in set static method");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { Text::Get(&other); }),
              "invalid command type pointer in get static method");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { Text::Set(&other, L"x"); }),
              "invalid command type pointer in set static method");
}

// A member whose copy raises whatever the test asks for, to reach the handle accessors'
// protected region.
struct Raising {
    // Default construction never raises, so the command and the temporary arguments can still be
    // built while an error is armed.
    Raising() = default;
    // Reached when a getter copies the member into its result.
    Raising(const Raising&) { raise(); }
    // Reached when a setter stores into the member. It raises before returning and changes
    // nothing.
    Raising& operator=(const Raising&) {
        raise();
        return *this;
    }
    // One action for all objects, and empty by default so that copies are harmless until a test
    // arms it.
    static inline std::function<void()> raise = [] {};
};

// Declares no properties; the tests call its accessors through RaisingAccess without going through
// reflection.
struct WithRaising : HoopsViewCommandBase {
    void RunImpl() override {}
    std::uint64_t SizeOfImpl() const override { return sizeof(WithRaising); }
    Raising member;
};
using RaisingAccess = PropertyAccessors<WithRaising, &WithRaising::member>;

class ProtectedRegionTest : public ::testing::Test {
protected:
    // The action is static and outlives the test. Left armed, it would raise on later copies and
    // could refer to locals of a test that has ended.
    void TearDown() override {
        Raising::raise = [] {};
    }
    std::shared_ptr<CommandBase> handle = std::make_shared<WithRaising>();
};

TEST_F(ProtectedRegionTest, StandardErrorsArriveAsRuntimeErrorCutTo2010Characters) {
    struct Case {
        std::function<void()> raise;
        std::string expected;
    };
    // The first case keeps all 1000 'a' and 1010 of the 2000 'b', which shows that the start of
    // the message is kept and the end dropped. The lengths 2011 and 2010 then test both sides of
    // the limit: the former loses one character, the latter none.
    const std::string long3000 = std::string(1000, 'a') + std::string(2000, 'b');
    const Case cases[] = {
        {[&] { throw std::runtime_error(long3000); }, long3000.substr(0, 2010)},
        {[] { throw std::logic_error(std::string(2011, 'c')); }, std::string(2010, 'c')},
        {[] { throw std::invalid_argument(std::string(2010, 'd')); }, std::string(2010, 'd')},
        {[] { throw std::out_of_range("short"); }, "short"},
        {[] { throw std::bad_alloc(); }, std::bad_alloc().what()},
    };
    for (const Case& c : cases) {
        Raising::raise = c.raise;
        // Read after the action has been assigned, since that copy may itself allocate. The
        // comparison comes after the catch block has ended, when the caught exception and its
        // message are released too.
        const std::int64_t live = allocfail::LiveAllocations();
        try {
            delete RaisingAccess::GetHandle(&handle);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            // Compares the exact type, because a handler for std::exception would also accept the
            // original error passed on unconverted.
            EXPECT_EQ(typeid(error), typeid(std::runtime_error));
            EXPECT_EQ(error.what(), c.expected);
        }
        // Whatever the getter had allocated for its result is gone again.
        EXPECT_EQ(allocfail::LiveAllocations(), live);

        try {
            // The same conversion on the setter's side; here the error starts from storing the
            // value, not from building the temporary.
            RaisingAccess::SetHandle(&handle, Raising());
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(typeid(error), typeid(std::runtime_error));
            EXPECT_EQ(error.what(), c.expected);
        }
    }
}

TEST_F(ProtectedRegionTest, HostErrorPassesAsTheSamePointerAndOtherExceptionsUnchanged) {
    // This error travels as a pointer, so the test stays its owner. It is thrown twice, once
    // through each accessor, and deleted only afterwards; an accessor that deleted or replaced it
    // on the way would break the second round.
    auto* hostError = new LumoCore::HostError("host says no");
    Raising::raise = [hostError] { throw hostError; };
    try {
        delete RaisingAccess::GetHandle(&handle);
        ADD_FAILURE() << "no error";
    } catch (LumoCore::HostError* caught) {
        EXPECT_EQ(caught, hostError);
    }
    try {
        RaisingAccess::SetHandle(&handle, Raising());
        ADD_FAILURE() << "no error";
    } catch (LumoCore::HostError* caught) {
        EXPECT_EQ(caught, hostError);
    }
    delete hostError;

    // An int is neither a standard exception nor a host error pointer, so it stands for everything
    // the conversion must let through untouched.
    Raising::raise = [] { throw 42; };
    try {
        delete RaisingAccess::GetHandle(&handle);
        ADD_FAILURE() << "no error";
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
}

TEST(PropertyTest, CopyFromTakesTheSourcesValue) {
    AllKinds source;
    AllKinds target;
    source.text = L"copied";
    source.ids = {7};
    // The wrapper shares the source command's property and holds no value of its own, so source
    // has to stay alive until the copying is done.
    const Property<std::wstring, WStringType> sourceText(source.FindProperty("text"));
    const Property<Ids, VectorOfUIntPtrType> sourceIds(source.FindProperty("ids"));

    target.Property("text").CopyFrom(sourceText);
    target.Property("ids").CopyFrom(sourceIds);
    EXPECT_EQ(target.text, L"copied");
    EXPECT_EQ(target.ids, Ids{7});
    // The source still has its text, so the value was copied and not moved out.
    EXPECT_EQ(source.text, L"copied");
}

TEST(PropertyTest, CopyFromAPropertyWithoutImplementationChangesNothing) {
    AllKinds target;
    const std::string before = Snapshot(target);
    // The braces matter: with round brackets the line would declare a function named unset instead
    // of a variable.
    const Property<std::wstring, WStringType> unset(std::shared_ptr<PropertyImplBase>{});
    // The down-cast of the argument fails before anything is written, which is why the snapshot
    // still matches.
    EXPECT_EQ(MessageOf<std::logic_error>([&] { target.Property("text").CopyFrom(unset); }),
              "Unset Impl while attempting to down-cast.");
    EXPECT_EQ(Snapshot(target), before);
}

TEST(PropertyTest, CopyFromAPropertyOfAnotherValueTypeIsRefused) {
    AllKinds source;
    AllKinds target;
    const std::string before = Snapshot(target);
    const Property<bool, BoolType> flag(source.FindProperty("flag"));
    // A bool is not turned into text. The value types must agree, and the mismatch is reported
    // before the target is touched.
    EXPECT_THROW(target.Property("text").CopyFrom(flag), std::logic_error);
    EXPECT_EQ(Snapshot(target), before);
}

TEST(PropertyTest, DownCastSharesTheImplementationAndGetValueReadsTheMember) {
    AllKinds command;
    command.number = 42;
    const Property<int, IntType> handle(command.FindProperty("number"));
    const Property<int, IntType> cast = Property<int, IntType>::DownCast(handle);
    EXPECT_EQ(cast.GetValue(), 42);
    // Changing the member after the cast tells a live link from a stored copy: a property that had
    // saved its value would still answer 42.
    command.number = 43;
    EXPECT_EQ(cast.GetValue(), 43);

    const Property<int, IntType> unset(std::shared_ptr<PropertyImplBase>{});
    // An unset property can be constructed and fails only when used. The two uses have different
    // messages, so the text tells a failed read from a failed down-cast.
    EXPECT_EQ(MessageOf<std::logic_error>([&] { unset.GetValue(); }), "Null impl pointer.");
    EXPECT_EQ(MessageOf<std::logic_error>([&] { Property<int, IntType>::DownCast(unset); }),
              "Unset Impl while attempting to down-cast.");
}

} // namespace
