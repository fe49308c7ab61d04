// Running commands by name with script values, and the typed C++ path.
#include "TestCommands.h"
#include "TypedCommand.h"

#include <orbcommands/CommandRunner.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

using namespace testcmd;
using Reason = CommandCallError::Reason;
using Ids = std::vector<std::uint64_t>;

namespace {

// Takes 64 bits, so a test can hand over numbers that do not fit the int input of a command and
// see them refused.
std::shared_ptr<const WeakValue> Int(std::int64_t v) {
    return WeakValue::MakeInteger(v);
}
std::shared_ptr<const WeakValue> Text(const std::wstring& v) {
    return WeakValue::MakeWText(v);
}
std::shared_ptr<const WeakValue> Bool(bool v) {
    return WeakValue::MakeBool(v);
}
std::shared_ptr<const WeakValue> List(const Ids& v) {
    return WeakValue::MakeIdList(v);
}

// Gives each test a module of its own, but the Counters are static and run on from test to test.
// Tests therefore note a counter first and compare the difference.
class CommandRunnerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The module holds the kept objects, so it has to go before the live count can be zero.
        // Prepared commands and invocations that are locals of the test body are gone by now.
        module.reset();
        EXPECT_EQ(Counters::live, 0) << "a command object outlived its module";
    }

    // For commands that return text. An empty string comes back both for a missing text, after a
    // recorded failure, and for a run that really returned "", so the failure entry is what tells
    // them apart.
    std::wstring RunText(const std::string& name, const CommandCall& call) {
        const std::shared_ptr<WeakValue> result = RunCommandByName(*module, name, call);
        if (!result || result->AsWText() == nullptr) {
            ADD_FAILURE() << name << " returned no text";
            return L"";
        }
        return *result->AsWText();
    }

    std::shared_ptr<OrbStrongModule> module = MakeTestModule();
};

} // namespace

// Each case pairs a call with the exact reason and message it must give. The wording is part of
// what is tested, so changing a message in the runner means changing it here.
TEST_F(CommandRunnerTest, EachWrongCallFailsWithItsOwnMessageAndRunsNothing) {
    struct Case {
        std::string command;
        CommandCall call;
        Reason reason;
        std::string message;
    };
    // In a call the first list holds values by position, the second holds values by name. Some
    // cases are wrong in two ways and fix which error wins: {"wdth", 1} also leaves "width"
    // missing, yet the unknown name is what must be reported.
    const Case cases[] = {
        {"X", {}, Reason::UnknownCommand, "Hoops.X: no such command"},
        {"SetLineWidth",
         {},
         Reason::MissingArgument,
         "Hoops.SetLineWidth: missing required argument \"width\" (int)"},
        {"SetLineWidth",
         {{}, {{"wdth", Int(1)}}},
         Reason::UnknownArgument,
         "Hoops.SetLineWidth: unknown argument \"wdth\" (arguments: width)"},
        {"SetLineWidth",
         {{Int(1), Int(2)}, {}},
         Reason::TooManyArguments,
         "Hoops.SetLineWidth: takes 1 argument, 2 given"},
        {"Touch",
         {{Int(1)}, {}},
         Reason::TooManyArguments,
         "Hoops.Touch: takes 0 arguments, 1 given"},
        // A name from a script is shown whole: a NUL would otherwise end the message.
        {"SetLineWidth",
         {{}, {{std::string("wi\0dth\"\x1b", 8), Int(1)}}},
         Reason::UnknownArgument,
         "Hoops.SetLineWidth: unknown argument \"wi\\x00dth\\\"\\x1b\" (arguments: width)"},
        // Bytes outside printable ASCII are escaped too: a message is one line of ASCII.
        {"SetLineWidth",
         {{},
          {{"w\xc3\xaf"
            "dth",
            Int(1)}}},
         Reason::UnknownArgument,
         "Hoops.SetLineWidth: unknown argument \"w\\xc3\\xafdth\" (arguments: width)"},
        {"Touch",
         {{}, {{"x", Int(1)}}},
         Reason::UnknownArgument,
         "Hoops.Touch: unknown argument \"x\" (takes no arguments)"},
        {"SetLineWidth",
         {{Int(1)}, {{"width", Int(2)}}},
         Reason::DuplicateArgument,
         "Hoops.SetLineWidth: argument \"width\" given twice"},
        {"SetLineWidth",
         {{}, {{"width", Int(1)}, {"width", Int(1)}}},
         Reason::DuplicateArgument,
         "Hoops.SetLineWidth: argument \"width\" given twice"},
        {"SetLineWidth",
         {{Text(L"3")}, {}},
         Reason::WrongKind,
         "Hoops.SetLineWidth: argument \"width\" expects int, got text"},
        {"SetLineWidth",
         {{Bool(true)}, {}},
         Reason::WrongKind,
         "Hoops.SetLineWidth: argument \"width\" expects int, got bool"},
        {"SetLineWidth",
         {{nullptr}, {}},
         Reason::WrongKind,
         "Hoops.SetLineWidth: argument \"width\" expects int, got nothing"},
        {"SetLineWidth",
         {{std::make_shared<WeakValue>()}, {}},
         Reason::WrongKind,
         "Hoops.SetLineWidth: argument \"width\" expects int, got nothing"},
        {"SetLineWidth",
         {{Int(4294967296)}, {}},
         Reason::OutOfRange,
         "Hoops.SetLineWidth: argument \"width\" expects int, 4294967296 is out of range"},
        {"SetLineWidth",
         {{Int(-2147483649)}, {}},
         Reason::OutOfRange,
         "Hoops.SetLineWidth: argument \"width\" expects int, -2147483649 is out of range"},
        {"Describe",
         {{Text(L"a")}, {{"ids", Int(1)}}},
         Reason::WrongKind,
         "Hoops.Describe: argument \"ids\" expects list of ids, got integer"},
        {"Describe",
         {{Text(L"a"), Text(L"2")}, {}},
         Reason::WrongKind,
         "Hoops.Describe: argument \"count\" expects int, got text"},
        {"Describe",
         {{}, {{"count", Int(2)}}},
         Reason::MissingArgument,
         "Hoops.Describe: missing required argument \"text\" (str)"},
        // The return value is no input.
        {"Describe",
         {{Text(L"a")}, {{"returnValue", Text(L"b")}}},
         Reason::UnknownArgument,
         "Hoops.Describe: unknown argument \"returnValue\" (arguments: text, ids, count, loud)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Read anew for each case, so a command that runs by mistake is blamed on the case that
        // ran it.
        const int runs = Counters::runs;
        try {
            RunCommandByName(*module, c.command, c.call);
            ADD_FAILURE() << "no error";
        } catch (const CommandCallError& e) {
            EXPECT_EQ(e.GetReason(), c.reason);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(Counters::runs, runs) << "a refused call must not run the command";
        // A refused call may already have made the command's kept object, so the limit is one for
        // each command of the test module and not zero.
        EXPECT_LE(Counters::live, 4) << "more than the kept object of each command";
    }
}

TEST_F(CommandRunnerTest, RightCallReturnsTheValueWrittenThroughTheProperty) {
    // The largest int goes in by position and, further down, the smallest by name: both ends of
    // the range must be accepted, just as one step beyond is refused in the test above.
    const std::shared_ptr<WeakValue> result =
        RunCommandByName(*module, "SetLineWidth", {{Int(2147483647)}, {}});
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->AsBool(), nullptr);
    EXPECT_TRUE(*result->AsBool());
    EXPECT_EQ(SetLineWidth::lastWidth, 2147483647);

    RunCommandByName(*module, "SetLineWidth", {{}, {{"width", Int(-2147483648)}}});
    EXPECT_EQ(SetLineWidth::lastWidth, -2147483648);
}

// Describe repeats the text "count" times, puts it in capitals when "loud" is set and adds the ids
// in brackets when there are some.
TEST_F(CommandRunnerTest, PositionalValuesFollowArgumentOrderAndMixWithNamedOnes) {
    struct Case {
        CommandCall call;
        std::wstring expected;
    };
    // In the third case "ab" twice and loud gives ABAB, and the largest unsigned 64-bit id must
    // come out without turning negative. In the last, a count of 0 and an empty id list leave
    // nothing at all, not even brackets.
    const Case cases[] = {
        // Optional inputs not given keep the command's defaults (count 1, quiet, no ids).
        {{{Text(L"ab")}, {}}, L"ab"},
        // The second argument is "count" although "ids" was declared second.
        {{{Text(L"ab"), Int(3)}, {}}, L"ababab"},
        {{{Text(L"ab"), Int(2), Bool(true), List({1, 18446744073709551615u})}, {}},
         L"ABAB [1,18446744073709551615]"},
        {{{Text(L"ab")}, {{"loud", Bool(true)}, {"ids", List({5})}}}, L"AB [5]"},
        {{{}, {{"count", Int(2)}, {"text", Text(L"x")}}}, L"xx"},
        {{{Text(L"x"), Int(0)}, {{"ids", List({})}}}, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunText("Describe", c.call), c.expected);
    }
}

// The calls share one object, so each has to start from the values it was made with. This follows
// that through calls by name, an invocation and a TypedCommand.
TEST_F(CommandRunnerTest, NoCallSeesTheValuesOfAnother) {
    const int made = Counters::made;
    // Optional inputs a call does not give are back at the values the object was made with.
    EXPECT_EQ(RunText("Describe", {{Text(L"a"), Int(3), Bool(true), List({7})}, {}}), L"AAA [7]");
    // Had the previous count, loud or ids stayed behind, this would give BBB [7] or a part of it
    // instead of a plain b.
    EXPECT_EQ(RunText("Describe", {{Text(L"b")}, {}}), L"b");

    // A required input must be given again: a typed call does not run without it...
    const PreparedCommand describe(*module, "Describe");
    const std::size_t text = describe.FindSlot("text");
    {
        // The block ends this invocation before the TypedCommand below is made. If both were alive
        // together, the second would need a fresh object and the count at the end would be one too
        // high.
        CommandInvocation call(describe);
        EXPECT_FALSE(call.IsGiven(text));
        try {
            call.Run();
            ADD_FAILURE() << "no error";
        } catch (const CommandCallError& e) {
            EXPECT_EQ(e.GetReason(), Reason::MissingArgument);
            EXPECT_STREQ(e.what(), "Hoops.Describe: missing required argument \"text\" (str)");
        }
    }
    // ...and a C++ caller that leaves it unset reads and runs with the value it was made with.
    TypedCommand typed(*module, "Describe");
    // The earlier calls left "a" and then "b" in this input, so an empty text shows that the
    // object was put back to its first state.
    EXPECT_EQ(typed.GetWString("text"), L"");
    EXPECT_EQ(typed.GetInt("count"), 1);
    typed.Run();
    // Without a name the getter reads the return value: the empty text repeated once is still
    // empty.
    EXPECT_EQ(typed.GetWString(), L"");

    EXPECT_EQ(Counters::made, made + 1) << "every call ran on the one kept object";
}

// Six calls of two commands may make only two objects, and these stay alive between calls until
// the module is destroyed.
TEST_F(CommandRunnerTest, OneObjectPerCommandIsKeptUntilItsModuleGoes) {
    const int made = Counters::made;
    for (int width = 1; width <= 3; ++width) {
        RunCommandByName(*module, "SetLineWidth", {{Int(width)}, {}});
        RunCommandByName(*module, "Touch", {});
    }
    EXPECT_EQ(Counters::made, made + 2);
    EXPECT_EQ(Counters::live, 2);
    // Ends the module early to see its objects go with it. The reset in TearDown then finds an
    // empty pointer and does nothing.
    module.reset();
    EXPECT_EQ(Counters::live, 0);
}

namespace {

// "Nest": runs a hook from inside its run, so that a test can call the command again while its
// kept object is in use. Returns the label it ran with.
class Nest : public TestCommand {
public:
    // Input and Return tie a declared name to a member through the pointer given as template
    // argument, and Arguments lists by name which inputs can be given by position, in that order.
    Nest() {
        StrongCommandDeclarer::Info(*this, "Nest", L"Calls back from its run");
        StrongCommandDeclarer::Input<&Nest::label, OrbCommandsNamespace::WStringType>(
            *this, "label", L"A label", CommandBase::EMPTY_DETAILED_DESCRIPTION,
            CommandBase::Required);
        StrongCommandDeclarer::Return<&Nest::result, OrbCommandsNamespace::WStringType>(
            *this, L"The label it ran with");
        StrongCommandDeclarer::Arguments(*this, {"label"});
    }
    void RunImpl() override {
        ++Counters::runs;
        // The hook is taken out before it is called. The inner run of Nest then finds none and
        // returns; otherwise each run would start another without end.
        if (std::function<void()> call = std::exchange(hook, nullptr)) {
            call();
        }
        // Copied only after the hook has returned. If the inner call had written to this same
        // object, the label would by now be the inner one and the outer call would return it.
        result = label;
    }
    std::uint64_t SizeOfImpl() const override { return sizeof(Nest); }

    // Static because the objects are made through the module's factory, so a test has no instance
    // on which to set it.
    static std::function<void()> hook;
    std::wstring label;
    std::wstring result;
};
std::function<void()> Nest::hook;

// Gives back a marker that equals none of the labels used, so a missing result shows up as a
// failed comparison in the test.
std::wstring RunNest(const OrbStrongModule& nest, const std::wstring& label) {
    const std::shared_ptr<WeakValue> result = RunCommandByName(nest, "Nest", {{Text(label)}, {}});
    return result && result->AsWText() ? *result->AsWText() : L"(no text)";
}

} // namespace

TEST_F(CommandRunnerTest, ACallWhileTheKeptObjectIsInUseOrFromAnotherThreadRunsOnAFreshOne) {
    OrbStrongModule nest(
        "Hoops_Nest", L"", "Hoops", [](OrbStrongModule& m) { m.Register(Nest(), &Create<Nest>); },
        nullptr);
    nest.Initialize();
    // Noted after Initialize, so that the Nest made for registering is not counted among the
    // objects made for calls.
    const int made = Counters::made;

    std::wstring inner;
    // Runs in the middle of the outer call, while the kept object still holds the label "outer".
    Nest::hook = [&] { inner = RunNest(nest, L"inner"); };
    EXPECT_EQ(RunNest(nest, L"outer"), L"outer") << "the inner call wrote the outer's object";
    EXPECT_EQ(inner, L"inner");
    EXPECT_EQ(Counters::made, made + 2); // the kept object, and one for the inner call

    Nest::hook = [&] {
        // The thread is joined inside the hook, so its call takes place while the outer one is
        // still running, and "inner" is written before it is compared.
        std::thread other([&] { inner = RunNest(nest, L"other thread"); });
        other.join();
    };
    EXPECT_EQ(RunNest(nest, L"outer"), L"outer");
    EXPECT_EQ(inner, L"other thread");
    // Only one more than before: the outer call used the kept object again, and the other thread's
    // call got one of its own.
    EXPECT_EQ(Counters::made, made + 3);
    // The kept object belongs to the thread that first called: another thread never shares it,
    // even while it is free.
    std::thread([&] { inner = RunNest(nest, L"free"); }).join();
    EXPECT_EQ(inner, L"free");
    // No call was running this time, yet the count rises: being on another thread is enough to get
    // a fresh object.
    EXPECT_EQ(Counters::made, made + 4);
    // Four objects were made for the calls. The three fresh ones ended with the calls they served.
    EXPECT_EQ(Counters::live, 1) << "only the kept object outlives the calls";
}

namespace {

// "Echo": returns the int it is given; its constructor fails while failNext is set.
class Echo : public TestCommand {
public:
    // The flag is cleared as it is read, so exactly one construction fails. The base class is
    // complete by the time this body throws, so its constructor and destructor both run for the
    // failed object too.
    Echo() {
        if (std::exchange(failNext, false)) {
            throw std::bad_alloc();
        }
        StrongCommandDeclarer::Info(*this, "Echo", L"Returns its input");
        StrongCommandDeclarer::Input<&Echo::value, OrbCommandsNamespace::IntType>(
            *this, "value", L"A number", CommandBase::EMPTY_DETAILED_DESCRIPTION,
            CommandBase::Required);
        StrongCommandDeclarer::Return<&Echo::result, OrbCommandsNamespace::IntType>(*this,
                                                                                    L"The number");
        StrongCommandDeclarer::Arguments(*this, {"value"});
    }
    void RunImpl() override { result = value; }
    std::uint64_t SizeOfImpl() const override { return sizeof(Echo); }

    static bool failNext;
    int value = 0;
    int result = 0;
};
bool Echo::failNext = false;

} // namespace

TEST_F(CommandRunnerTest, AKeptObjectThatCannotBeMadeIsMadeByTheNextCall) {
    OrbStrongModule echo(
        "Hoops_Echo", L"", "Hoops", [](OrbStrongModule& m) { m.Register(Echo(), &Create<Echo>); },
        nullptr);
    echo.Initialize();
    const int made = Counters::made;
    // Set only after the module is ready, because registering makes an Echo as well and would
    // otherwise use up the failure.
    Echo::failNext = true;
    EXPECT_THROW(RunCommandByName(echo, "Echo", {{Int(1)}, {}}), std::bad_alloc);
    // Both results are held at once although the two calls share an object. If the first result
    // pointed into that object, it would read 3 after the second call.
    const std::shared_ptr<WeakValue> first = RunCommandByName(echo, "Echo", {{Int(2)}, {}});
    const std::shared_ptr<WeakValue> second = RunCommandByName(echo, "Echo", {{Int(3)}, {}});
    // The one that failed, then the kept one both later calls ran on.
    EXPECT_EQ(Counters::made, made + 2) << "the failed call held on to the kept object";
    // A result the caller still holds is never written over by a later call.
    ASSERT_TRUE(first && first->AsInteger() && second && second->AsInteger());
    EXPECT_EQ(*first->AsInteger(), 2);
    EXPECT_EQ(*second->AsInteger(), 3);
}

namespace {

// "Hold": an optional int and a required bool, arguments in declaration order; records the
// values it ran with. "Hidden": a required int that is no argument, so it can be given by name
// only.
class Hold : public TestCommand {
public:
    // The optional input stands before the required one, so a single value by position fills
    // "number" and leaves "flag" missing. The order of declaration also makes number slot 0 and
    // flag slot 1, which SetFromOutcome relies on.
    Hold() {
        StrongCommandDeclarer::Info(*this, "Hold", L"Records its inputs");
        StrongCommandDeclarer::Input<&Hold::number, OrbCommandsNamespace::IntType>(
            *this, "number", L"A number", CommandBase::EMPTY_DETAILED_DESCRIPTION,
            CommandBase::Optional);
        StrongCommandDeclarer::Input<&Hold::flag, OrbCommandsNamespace::BoolType>(
            *this, "flag", L"A flag", CommandBase::EMPTY_DETAILED_DESCRIPTION,
            CommandBase::Required);
        StrongCommandDeclarer::Arguments(*this, {"number", "flag"});
    }
    void RunImpl() override {
        ++Counters::runs;
        // Kept in a static because the command declares no return value and the test cannot reach
        // the object it ran on.
        ranWith = {number, flag};
    }
    std::uint64_t SizeOfImpl() const override { return sizeof(Hold); }

    static std::pair<int, bool> ranWith;
    int number = 7;
    bool flag = false;
};
std::pair<int, bool> Hold::ranWith;

class Hidden : public TestCommand {
public:
    // The empty argument list does not make "secret" optional: it must still be given, but no
    // position leads to it.
    Hidden() {
        StrongCommandDeclarer::Info(*this, "Hidden", L"Takes its input by name only");
        StrongCommandDeclarer::Input<&Hidden::secret, OrbCommandsNamespace::IntType>(
            *this, "secret", L"A number", CommandBase::EMPTY_DETAILED_DESCRIPTION,
            CommandBase::Required);
        StrongCommandDeclarer::Arguments(*this, {});
    }
    void RunImpl() override { ++Counters::runs; }
    std::uint64_t SizeOfImpl() const override { return sizeof(Hidden); }

    int secret = 0;
};

void InitHoldModule(OrbStrongModule& module) {
    module.Register(Hold(), &Create<Hold>);
    module.Register(Hidden(), &Create<Hidden>);
}

// What the property of a fresh object makes of a value: the member's value, or nothing when
// SetFrom refuses it.
template <class T> std::optional<T> SetFromOutcome(std::size_t slot, const WeakValue& value) {
    // Asks the property directly, without the runner, and so supplies the answer the runner is
    // measured against. A new object for each value keeps an earlier one from showing through.
    Hold fresh;
    const std::shared_ptr<const WeakValue> shared = std::make_shared<WeakValue>(value);
    // The slot is the place of the property in declaration order. T has to fit it: int with slot
    // 0, bool with slot 1, since T alone decides which member is read back.
    if (!fresh.GetReflectionInfo().GetProperties()[slot]->SetFrom(shared)) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, int>) {
        return fresh.number;
    } else {
        return fresh.flag;
    }
}

} // namespace

// Run by name sets a bool or an int of exactly the input's kind through the handle setter and
// every other value through SetFrom: both must accept and refuse the same values, with the
// same result, by position (values in declaration order) and by name.
TEST_F(CommandRunnerTest, ScriptValuesAreTakenAndRefusedAsThePropertysSetFromDoes) {
    OrbStrongModule hold("Hoops_Hold", L"", "Hoops", &InitHoldModule, nullptr);
    hold.Initialize();
    // Holds both ends of the int range, one step beyond each, and one value of every other kind
    // used here. 4294967296 + 5 is there because its lower 32 bits are 5: a setter that merely cut
    // the number down would accept it as 5.
    const WeakValue values[] = {WeakValue(std::int64_t{0}),
                                WeakValue(std::int64_t{-1}),
                                WeakValue(std::int64_t{2147483647}),
                                WeakValue(std::int64_t{-2147483647 - 1}),
                                WeakValue(std::int64_t{2147483648}),
                                WeakValue(std::int64_t{-2147483649}),
                                WeakValue(std::int64_t{4294967296 + 5}),
                                WeakValue(true),
                                WeakValue(false),
                                WeakValue(L"1"),
                                WeakValue(Ids{1}),
                                WeakValue()};
    const auto run = [&](const CommandCall& call) -> std::optional<std::pair<int, bool>> {
        // A pair that no call here is expected to give, so a call that returns without running
        // cannot pass with the values of the one before.
        Hold::ranWith = {-99, false};
        try {
            RunCommandByName(hold, "Hold", call);
            return Hold::ranWith;
        } catch (const CommandCallError& e) {
            // Each call below gives every required input under its right name, so only a wrong
            // kind or a number out of range may be the cause of a refusal.
            EXPECT_TRUE(e.GetReason() == Reason::WrongKind || e.GetReason() == Reason::OutOfRange)
                << e.what();
            return std::nullopt;
        }
    };
    for (const WeakValue& value : values) {
        SCOPED_TRACE(WeakValue::KindName(value.GetKind()));
        const auto shared = std::make_shared<const WeakValue>(value);
        const std::optional<int> number = SetFromOutcome<int>(0, value);
        const std::optional<bool> flag = SetFromOutcome<bool>(1, value);
        // The calls for "number" pass true as the flag, so the expected pair is the number SetFrom
        // stored and true. If SetFrom refuses the value, the call must be refused too.
        const std::optional<std::pair<int, bool>> expectNumber =
            number ? std::optional(std::pair(*number, true)) : std::nullopt;
        // By position, 7 is given for "number" to get at the second place; by name it is left out
        // and keeps its default of 7. Both ways therefore expect the same pair.
        const std::optional<std::pair<int, bool>> expectFlag =
            flag ? std::optional(std::pair(7, *flag)) : std::nullopt;
        EXPECT_EQ(run({{shared, Bool(true)}, {}}), expectNumber);
        EXPECT_EQ(run({{}, {{"number", shared}, {"flag", Bool(true)}}}), expectNumber);
        EXPECT_EQ(run({{Int(7), shared}, {}}), expectFlag);
        EXPECT_EQ(run({{}, {{"flag", shared}}}), expectFlag);
    }
    // A value the kept object was given is not seen by the next call, whichever path set it.
    EXPECT_EQ(run({{Int(5), Bool(true)}, {}}), std::optional(std::pair(5, true)));
    // The number is left out here, so 7 must come back and not the 5 of the call before.
    EXPECT_EQ(run({{}, {{"flag", Bool(true)}}}), std::optional(std::pair(7, true)));
}

TEST_F(CommandRunnerTest, PositionalValuesMustReachEveryRequiredInput) {
    OrbStrongModule hold("Hoops_Hold", L"", "Hoops", &InitHoldModule, nullptr);
    hold.Initialize();
    // In the first case the only value goes to the optional "number", which does not make up for
    // the missing "flag". The Hidden cases show that an input outside the argument list is still
    // demanded, and accepted by name.
    const struct {
        std::string command;
        CommandCall call;
        std::string message; // empty: the call runs
    } cases[] = {
        {"Hold", {{Int(1)}, {}}, "Hoops.Hold: missing required argument \"flag\" (bool)"},
        {"Hold", {{}, {}}, "Hoops.Hold: missing required argument \"flag\" (bool)"},
        {"Hold", {{Int(1), Bool(false)}, {}}, ""},
        {"Hidden", {{}, {}}, "Hoops.Hidden: missing required argument \"secret\" (int)"},
        {"Hidden", {{}, {{"secret", Int(1)}}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + ": " + c.message);
        const int runs = Counters::runs;
        try {
            RunCommandByName(hold, c.command, c.call);
            // Reached only when the call went through, so a case that expects a message fails here
            // if it was not refused.
            EXPECT_EQ(c.message, "");
            EXPECT_EQ(Counters::runs, runs + 1);
        } catch (const CommandCallError& e) {
            EXPECT_EQ(e.GetReason(), Reason::MissingArgument);
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(Counters::runs, runs);
        }
    }
}

// The slots are the inputs in declaration order, and every setter and error builder below takes an
// index into that list.
TEST_F(CommandRunnerTest, PreparedCommandKnowsItsSlotsAndRefusesAsRunByNameDoes) {
    const PreparedCommand describe(*module, "Describe");
    EXPECT_EQ(describe.GetQualifiedName(), "Hoops.Describe");
    const std::vector<CommandSlot>& slots = describe.GetSlots();
    ASSERT_EQ(slots.size(), 4u);
    const std::tuple<std::string, CommandValueType, std::string, bool> expected[] = {
        {"text", CommandValueType::WString, "str", true},
        {"ids", CommandValueType::Ids, "list of ids", false},
        {"count", CommandValueType::Int, "int", false},
        {"loud", CommandValueType::Bool, "bool", false}};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Ties the four fields together so that one comparison checks the whole slot against its
        // row.
        EXPECT_EQ(std::tie(slots[i].name, slots[i].type, slots[i].typeName, slots[i].required),
                  expected[i]);
    }
    // Maps positions to slots: the second value by position goes to slot 2, "count", and the
    // fourth to slot 1, "ids".
    EXPECT_EQ(describe.GetArgumentSlots(), (std::vector<std::size_t>{0, 2, 3, 1}));
    EXPECT_EQ(describe.FindSlot("count"), 2u);
    const std::size_t none = PreparedCommand::kNoSlot; // a copy: the member itself is not exported
    // Names are matched with their case, so "Count" finds nothing.
    EXPECT_EQ(describe.FindSlot("Count"), none);
    EXPECT_TRUE(describe.HasReturnValue());
    EXPECT_EQ(describe.GetReturnType(), CommandValueType::WString);
    const PreparedCommand touch(*module, "Touch");
    EXPECT_FALSE(touch.HasReturnValue());
    EXPECT_EQ(touch.GetReturnType(), CommandValueType::Other);

    // These functions return the error instead of throwing it, so a caller that sorts its
    // arguments itself can raise it in the same words as RunCommandByName.
    EXPECT_STREQ(describe.UnknownArgument("x").what(),
                 "Hoops.Describe: unknown argument \"x\" (arguments: text, ids, count, loud)");
    EXPECT_STREQ(touch.UnknownArgument("x").what(),
                 "Hoops.Touch: unknown argument \"x\" (takes no arguments)");
    EXPECT_STREQ(describe.TooManyArguments(5).what(), "Hoops.Describe: takes 4 arguments, 5 given");
    EXPECT_STREQ(describe.DuplicateArgument(2).what(),
                 "Hoops.Describe: argument \"count\" given twice");

    CommandInvocation call(describe);
    try {
        // SetInt takes 64 bits and checks the range itself; this is the first number above the
        // largest int.
        call.SetInt(2, 2147483648);
        ADD_FAILURE() << "no error";
    } catch (const CommandCallError& e) {
        EXPECT_EQ(e.GetReason(), Reason::OutOfRange);
        EXPECT_STREQ(e.what(),
                     "Hoops.Describe: argument \"count\" expects int, 2147483648 is out of range");
    }
    // The slots run from 0 to 3. An index past them is a mistake in the calling code and not in a
    // script's arguments, so it gives std::out_of_range.
    EXPECT_THROW(call.SetBool(4, true), std::out_of_range);
    EXPECT_FALSE(call.IsGiven(2)) << "a refused value counts as not given";
    // The invocation goes on working after the refusals: slot 2 is given again, now with 2, and
    // "ab" comes out twice.
    call.SetWString(0, L"ab");
    call.SetInt(2, 2);
    call.Run();
    EXPECT_EQ(call.GetWString(), L"abab");
}

TEST(ArgumentMessagesTest, NameTheCommandTheEscapedArgumentAndWhatWasWrong) {
    // The name is escaped byte by byte: the quote gets a backslash, and the accented letter, two
    // bytes in UTF-8, becomes two hex escapes.
    EXPECT_EQ(FormatArgumentMismatch("Hoops.X", "w\"\xc3\xa9", "int", "str"),
              "Hoops.X: argument \"w\\\"\\xc3\\xa9\" expects int, got str");
    EXPECT_EQ(FormatArgumentOutOfRange("Hoops.X", "w", "int", "4294967296"),
              "Hoops.X: argument \"w\" expects int, 4294967296 is out of range");
}

TEST_F(CommandRunnerTest, CommandWithoutReturnValueGivesNull) {
    const int runs = Counters::runs;
    // The result is a null pointer and not a value of kind "nothing". The run counter shows that
    // null does not stand for a call that was skipped.
    EXPECT_EQ(RunCommandByName(*module, "Touch", {}), nullptr);
    EXPECT_EQ(Counters::runs, runs + 1);
}

TEST_F(CommandRunnerTest, ExceptionOfTheRunPassesThroughUnchanged) {
    try {
        // The text looks like a message of the runner, with quotes in it, and must still arrive
        // without being wrapped or escaped.
        RunCommandByName(*module, "Fail", {{Text(L"Error: \"Hoops.Fail\" - on purpose")}, {}});
        ADD_FAILURE() << "no error";
    } catch (const CommandCallError&) {
        ADD_FAILURE() << "a run error must not become a call error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Error: \"Hoops.Fail\" - on purpose");
    }
    // The failed run gave its object back, and the module stays usable.
    EXPECT_THROW(RunCommandByName(*module, "Fail", {{Text(L"again")}, {}}), std::out_of_range);
    // Another command of the same module still runs after two failed runs of Fail.
    EXPECT_EQ(RunText("Describe", {{Text(L"ok")}, {}}), L"ok");
}

// Sets inputs by name with C++ types, runs, and reads back both the result and the inputs.
TEST_F(CommandRunnerTest, TypedPathSetsRunsAndReadsThroughHandleAccessors) {
    TypedCommand describe(*module, "Describe");
    describe.SetWString("text", L"ab");
    describe.SetInt("count", 2);
    describe.SetBool("loud", true);
    describe.SetIds("ids", {5, 6});
    describe.Run();
    EXPECT_EQ(describe.GetWString(), L"ABAB [5,6]");
    // The inputs can still be read after the run, and "loud" changed the result only: the text is
    // still in small letters.
    EXPECT_EQ(describe.GetWString("text"), L"ab");
    EXPECT_EQ(describe.GetInt("count"), 2);
    EXPECT_TRUE(describe.GetBool("loud"));
    EXPECT_EQ(describe.GetIds("ids"), (Ids{5, 6}));
    EXPECT_EQ(describe.GetCommand()->GetName(), "Describe");

    TypedCommand width(*module, "SetLineWidth");
    width.SetInt("width", -4);
    // False before the run and true after it, so the value read at the end was written by this
    // run.
    EXPECT_FALSE(width.GetBool());
    width.Run();
    EXPECT_TRUE(width.GetBool());
    EXPECT_EQ(SetLineWidth::lastWidth, -4);
}

TEST_F(CommandRunnerTest, TypedPathRefusesWrongNamesAndTypes) {
    try {
        // The name is looked up in the constructor, so the error comes before there is an object
        // to set anything on.
        TypedCommand unknown(*module, "Nope");
        ADD_FAILURE() << "no error";
    } catch (const CommandCallError& e) {
        EXPECT_EQ(e.GetReason(), Reason::UnknownCommand);
        EXPECT_STREQ(e.what(), "Hoops.Nope: no such command");
    }

    TypedCommand describe(*module, "Describe");
    TypedCommand touch(*module, "Touch");
    // The calls are stored as functions because setters and getters differ in their types;
    // whatever a getter returns is dropped.
    struct Case {
        std::function<void()> call;
        Reason reason;
        std::string message;
    };
    // A setter names the kind of value it was handed ("got integer"), while a getter names the
    // declared type and the one asked for ("is str, not bool").
    const Case cases[] = {
        {[&] { describe.SetInt("text", 1); }, Reason::WrongKind,
         "Hoops.Describe: argument \"text\" expects str, got integer"},
        {[&] { describe.SetBool("count", true); }, Reason::WrongKind,
         "Hoops.Describe: argument \"count\" expects int, got bool"},
        {[&] { describe.SetWString("ids", L"1"); }, Reason::WrongKind,
         "Hoops.Describe: argument \"ids\" expects list of ids, got text"},
        {[&] { describe.SetIds("loud", {1}); }, Reason::WrongKind,
         "Hoops.Describe: argument \"loud\" expects bool, got id list"},
        {[&] { describe.SetBool("shout", true); }, Reason::UnknownArgument,
         "Hoops.Describe: unknown argument \"shout\" (arguments: text, ids, count, loud)"},
        {[&] { describe.GetBool(); }, Reason::WrongKind,
         "Hoops.Describe: \"returnValue\" is str, not bool"},
        {[&] { describe.GetInt("nope"); }, Reason::UnknownArgument,
         "Hoops.Describe: unknown argument \"nope\" (arguments: text, ids, count, loud)"},
        {[&] { touch.GetBool(); }, Reason::UnknownArgument,
         "Hoops.Touch: declares no return value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const CommandCallError& e) {
            EXPECT_EQ(e.GetReason(), c.reason);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Nothing was written by the refused calls.
    EXPECT_EQ(describe.GetWString("text"), L"");
    EXPECT_EQ(describe.GetInt("count"), 1);
}

namespace {

// "Gate": one required bool and no return value; its run fails when the bool is false.
class Gate : public TestCommand {
public:
    Gate() {
        StrongCommandDeclarer::Info(*this, "Gate", L"Fails when closed");
        StrongCommandDeclarer::Input<&Gate::open, OrbCommandsNamespace::BoolType>(
            *this, "open", L"Open", CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::Required);
        StrongCommandDeclarer::Arguments(*this, {"open"});
    }
    void RunImpl() override {
        ++Counters::runs;
        // Lets a test choose whether the run fails, and shows whether a scalar argument arrived as
        // true.
        if (!open) {
            throw std::runtime_error("closed");
        }
    }
    std::uint64_t SizeOfImpl() const override { return sizeof(Gate); }

    bool open = false;
};

// Echo takes and returns an int, Gate takes a bool and returns nothing, and Hold has one input too
// many for a scalar call.
void InitScalarModule(OrbStrongModule& module) {
    module.Register(Echo(), &Create<Echo>);
    module.Register(Gate(), &Create<Gate>);
    module.Register(Hold(), &Create<Hold>); // two inputs
}

} // namespace

TEST_F(CommandRunnerTest, AScalarCallIsATypedCallMadeInOneStep) {
    OrbStrongModule scalar("Hoops_Scalar", L"", "Hoops", &InitScalarModule, nullptr);
    scalar.Initialize();
    const PreparedCommand width(*module, "SetLineWidth");
    const PreparedCommand echo(scalar, "Echo");
    const PreparedCommand gate(scalar, "Gate");
    EXPECT_TRUE(width.IsScalarCall());
    EXPECT_TRUE(echo.IsScalarCall());
    EXPECT_TRUE(gate.IsScalarCall());
    // Describe and Fail take text and Touch takes no input, so none of them can be called with a
    // single number.
    for (const char* name : {"Describe", "Touch", "Fail"}) {
        EXPECT_FALSE(PreparedCommand(*module, name).IsScalarCall()) << name;
    }
    EXPECT_FALSE(PreparedCommand(scalar, "Hold").IsScalarCall());

    // Set, run and read on the kept object, as a CommandInvocation would.
    const int made = Counters::made;
    // SetLineWidth returns a bool, and CallScalar hands its true back as 1.
    EXPECT_EQ(width.CallScalar(-4), 1);
    EXPECT_EQ(SetLineWidth::lastWidth, -4);
    EXPECT_EQ(width.CallScalar(INT32_MAX), 1);
    EXPECT_EQ(SetLineWidth::lastWidth, INT32_MAX);
    EXPECT_EQ(echo.CallScalar(INT32_MIN), INT32_MIN);
    // Gate throws when its input is false, so returning at all shows that 2 was taken as true. The
    // 0 stands for a command without a return value.
    EXPECT_EQ(gate.CallScalar(2), 0) << "a bool input takes anything but 0 as true";
    // Four calls of three commands, so the second call of SetLineWidth ran on the object of the
    // first.
    EXPECT_EQ(Counters::made, made + 3) << "one kept object per command";

    // Refused before anything runs, in SetInt's words.
    const int runs = Counters::runs;
    try {
        // Widened before the 1 is added; in plain int the sum would overflow before the call could
        // refuse it.
        width.CallScalar(std::int64_t{INT32_MAX} + 1);
        ADD_FAILURE() << "no error";
    } catch (const CommandCallError& e) {
        EXPECT_EQ(e.GetReason(), Reason::OutOfRange);
        EXPECT_STREQ(
            e.what(),
            "Hoops.SetLineWidth: argument \"width\" expects int, 2147483648 is out of range");
    }
    // Calling a command that is no scalar call is a mistake of the C++ caller, so callers should
    // ask IsScalarCall first.
    EXPECT_THROW(PreparedCommand(*module, "Describe").CallScalar(1), std::logic_error);
    EXPECT_EQ(Counters::runs, runs);

    // A failed run passes its exception through and gives the kept object back.
    EXPECT_THROW(gate.CallScalar(0), std::runtime_error);
    // Runs again on the kept object the failed call gave back; the count below would rise if it
    // had needed a new one.
    EXPECT_EQ(gate.CallScalar(1), 0);
    EXPECT_EQ(Counters::made, made + 3);

    // While the kept object is in use, a call runs on a fresh one.
    const CommandInvocation holder(echo);
    // The holder above has taken Echo's kept object without running it, which is enough to send
    // this call to a fresh one.
    EXPECT_EQ(echo.CallScalar(9), 9);
    EXPECT_EQ(Counters::made, made + 4);
}
