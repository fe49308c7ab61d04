// Running a command by module and command name: the one path every script engine uses, a
// slot-based typed call for bindings and C++ callers that work out their argument mapping once.
//
// Which command object a call runs. The module keeps one command object per registration, made
// by the registration's creation function (so declared by its constructor) on the first call;
// it belongs to the thread that made that call. A call takes that object when it is free:
// before the call sets anything, the object's optional inputs are reset to the values they had
// when it was made, and its required inputs must be given again, so no call sees the values of
// another. A call made while the kept object is in use (a call from inside a running command)
// or from another thread runs on a fresh object made for it alone and freed when it ends. A command
// therefore keeps nothing between runs except its properties, and a run sets its "returnValue" on
// every path that succeeds. Kept objects are destroyed with their module, so a module must be
// released before the library that made its commands is unloaded, and no call may outlive its
// module.
#pragma once

#include <orbcommands/CommandBase.h>
#include <orbcommands/OrbCommandsExport.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbcommands/WeakValue.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A call that does not fit the command's declaration. The message names the command, the
// argument and what was expected, e.g.
//   Hoops.SetLineWidth: argument "width" expects int, got text
class ORBCOMMANDS_API CommandCallError : public std::invalid_argument {
public:
    enum class Reason {
        UnknownCommand,    // no such command in the module
        MissingArgument,   // a required input was given no value
        UnknownArgument,   // a named value matches no input property
        TooManyArguments,  // more positional values than arguments
        DuplicateArgument, // a property given both by position and by name, or twice by name
        WrongKind,         // a value of another kind than the property's type
        OutOfRange         // an integer outside the property's range
    };
    CommandCallError(Reason reason, const std::string& message);
    Reason GetReason() const;

private:
    Reason m_reason;
};

// The texts of a value that does not fit its argument, for every caller that checks values
// (the infrastructure, and script bindings that check their own values first). The argument's
// name is shown quoted and escaped (textforms/QuotedText.h).
//   "<command>: argument "<name>" expects <type>, got <what>"
ORBCOMMANDS_API std::string FormatArgumentMismatch(std::string_view qualifiedCommand,
                                                   std::string_view argument,
                                                   std::string_view expectedType,
                                                   std::string_view got);
//   "<command>: argument "<name>" expects <type>, <value> is out of range"
ORBCOMMANDS_API std::string FormatArgumentOutOfRange(std::string_view qualifiedCommand,
                                                     std::string_view argument,
                                                     std::string_view expectedType,
                                                     std::string_view value);

struct ORBCOMMANDS_API CommandCall {
    std::vector<std::shared_ptr<const WeakValue>> positional;
    std::vector<std::pair<std::string, std::shared_ptr<const WeakValue>>> named;
};

// Takes the command object (see above), sets the inputs, runs it and returns "returnValue"
// (null when the command declares no return value). Exceptions of the run pass through
// unchanged. A value of exactly the kind its input's type takes unchanged (a bool for a bool
// input, an integer within 32 bits for an int input, whose handle accessors take and give it by
// value) is set through the input's handle setter; every other value through the property's
// SetFrom, which converts it or refuses it (the tags' Extract takes exactly those values
// unchanged, so a property whose SetFrom is its tag's Extract and its setter sees no
// difference). The result is read through GetInto, except that a bool or int result of the
// kept object is read through its handle getter into the value the call before returned, once
// that call's caller has let it go.
ORBCOMMANDS_API std::shared_ptr<WeakValue> RunCommandByName(const OrbStrongModule& module,
                                                            const std::string& commandName,
                                                            const CommandCall& call);

// The value types a typed call passes, one per type tag of StrongTypes.h.
enum class CommandValueType { Bool, Int, WString, Ids, Other };

// One input property as typed calls address it. Its slot is its place in the declaration.
struct ORBCOMMANDS_API CommandSlot {
    std::string name;
    CommandValueType type = CommandValueType::Other;
    const char* typeName = ""; // the tag's GetTypeName(): "bool", "int", "str", "list of ids"
    bool required = false;
};

class CommandKeeper;

namespace orbcommands_detail {

// The state of a command's kept object (see the top of this file) and, for a command that
// IsScalarCall, the handle accessors of its input and result: what a one-step call reads on
// every call, laid out here so that PreparedCommand::CallScalar can be inline in its caller.
// Part of the command's keeper (CommandKeeper.h), which sets the accessors when the module
// registers the command and makes and claims the object on the first call; after that only
// the owner thread reads or writes the rest.
struct KeptObjectState {
    static constexpr unsigned char kGiven = 1; // a slot's state once the call has set it

    std::atomic<std::thread::id> owner{};
    bool inUse = false;
    std::shared_ptr<CommandBase> kept;
    unsigned char* slotStates = nullptr; // one per slot of the kept object
    // Bool or Int for a command that IsScalarCall, else Other.
    CommandValueType scalarInput = CommandValueType::Other;
    void (*scalarSetter)() = nullptr;
    // Bool or Int, or Other when it declares no return value.
    CommandValueType scalarResult = CommandValueType::Other;
    void (*scalarGetter)() = nullptr;
};

} // namespace orbcommands_detail

// A command of a module prepared for typed calls: the slots of its inputs and of its arguments,
// worked out once when the module registered it. Cheap to copy; valid as long as the module.
class ORBCOMMANDS_API PreparedCommand {
public:
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

    // Throws CommandCallError (UnknownCommand) when the module has no such command.
    PreparedCommand(const OrbStrongModule& module, const std::string& commandName);

    // "<short name>.<command>", as messages name the command.
    const std::string& GetQualifiedName() const;
    // The input properties, in declaration order; a slot is an index into this list.
    const std::vector<CommandSlot>& GetSlots() const;
    // The slot each positional value fills, in argument order.
    const std::vector<std::size_t>& GetArgumentSlots() const;
    // The slot of the input of that name, or kNoSlot.
    std::size_t FindSlot(std::string_view name) const;
    bool HasReturnValue() const;
    CommandValueType GetReturnType() const; // Other when there is none
    const char* GetReturnTypeName() const;  // "" when there is none

    // True when the command takes one value and gives one back as plain numbers, so that a
    // binding may call it with CallScalar: its only input property is its only argument, a bool
    // or an int whose handle accessors take and give it by value, and its "returnValue", when it
    // declares one, is a bool or an int given by value. Worked out when the module registered it.
    bool IsScalarCall() const;
    // For a command that IsScalarCall (std::logic_error otherwise): sets its input to value (a
    // bool input takes 0 as false and anything else as true), runs it and returns "returnValue"
    // (a bool as 0 or 1; 0 when it declares none). The same as a CommandInvocation that sets
    // that slot, runs and reads "returnValue", on the same object (the kept one, or a fresh one
    // when that is in use), made in one call. A value outside 32 bits for an int input is refused
    // as SetInt refuses it, before anything is taken; exceptions of the run pass through unchanged.
    inline std::int64_t CallScalar(std::int64_t value) const; // defined below the class

    // The errors of a call that does not fit, with the texts run by name reports.
    CommandCallError UnknownArgument(std::string_view name) const;
    CommandCallError TooManyArguments(std::size_t given) const;
    CommandCallError DuplicateArgument(std::size_t slot) const;

private:
    friend class CommandInvocation;
    friend class RunByName; // the run-by-name path (CommandRunner.cpp)
    explicit PreparedCommand(CommandKeeper& keeper);
    // CallScalar on the kept object, which the caller has just taken.
    static inline std::int64_t CallScalarOnKept(orbcommands_detail::KeptObjectState& state,
                                                std::int64_t value);
    // CallScalar in every case but the usual one: its checks, the first call, a fresh object.
    std::int64_t CallScalarOtherwise(std::int64_t value) const;
    std::int64_t CallScalarOnFresh(std::int64_t value) const;

    CommandKeeper* m_keeper;
    orbcommands_detail::KeptObjectState* m_state; // the keeper's
};

// Inline with CallScalar: sets the input, runs and reads the result, and gives the object back
// however the run ends.
inline std::int64_t PreparedCommand::CallScalarOnKept(orbcommands_detail::KeptObjectState& state,
                                                      std::int64_t value) {
    struct GiveBack {
        bool& inUse;
        ~GiveBack() { inUse = false; }
    } const giveBack{state.inUse};
    std::shared_ptr<CommandBase>* const kept = &state.kept;
    if (state.scalarInput == CommandValueType::Bool) {
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, bool)>(state.scalarSetter)(
            kept, value != 0);
    } else {
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, int)>(state.scalarSetter)(
            kept, static_cast<int>(value));
    }
    state.slotStates[0] = orbcommands_detail::KeptObjectState::kGiven;
    state.kept->Run();
    switch (state.scalarResult) {
    case CommandValueType::Bool:
        return reinterpret_cast<bool (*)(const std::shared_ptr<CommandBase>*)>(state.scalarGetter)(
                   kept)
                   ? 1
                   : 0;
    case CommandValueType::Int:
        return reinterpret_cast<int (*)(const std::shared_ptr<CommandBase>*)>(state.scalarGetter)(
            kept);
    default:
        return 0; // no return value
    }
}

// Inline for the usual case: a command that IsScalarCall, a value it takes, and the owner
// thread calling again while no call holds the kept object. It then costs its caller no call
// into the library beyond the command's own handle accessors and run.
inline std::int64_t PreparedCommand::CallScalar(std::int64_t value) const {
    orbcommands_detail::KeptObjectState& state = *m_state;
    const CommandValueType input = state.scalarInput;
    if (input == CommandValueType::Other ||
        (input == CommandValueType::Int && (value < std::numeric_limits<std::int32_t>::min() ||
                                            value > std::numeric_limits<std::int32_t>::max())) ||
        state.owner.load(std::memory_order_acquire) != std::this_thread::get_id() || state.inUse ||
        !state.kept) {
        return CallScalarOtherwise(value);
    }
    state.inUse = true;
    return CallScalarOnKept(state, value);
}

// One typed call of a prepared command. Making it takes the kept command object (reset as
// described above) or, when that is in use, a fresh one; destroying it gives the object back.
// Values go straight to the properties' handle setters, "returnValue" comes from its handle
// getter. Refused values throw CommandCallError with the texts run by name reports and set
// nothing. Not copyable; use it on one thread.
class ORBCOMMANDS_API CommandInvocation {
public:
    explicit CommandInvocation(const PreparedCommand& command);
    ~CommandInvocation();
    CommandInvocation(const CommandInvocation&) = delete;
    CommandInvocation& operator=(const CommandInvocation&) = delete;

    // Each throws WrongKind when the slot's type is another; a slot out of range is a
    // std::out_of_range. SetInt throws OutOfRange for a value outside 32 bits. Setting a slot
    // again replaces its value (a binding reports duplicates itself, see DuplicateArgument).
    void SetBool(std::size_t slot, bool value);
    void SetInt(std::size_t slot, std::int64_t value);
    void SetWString(std::size_t slot, const std::wstring& value);
    void SetIds(std::size_t slot, const std::vector<std::uint64_t>& value);
    // True once the slot was set in this call.
    bool IsGiven(std::size_t slot) const;
    // Throws MissingArgument naming the first required input (in declaration order) not set.
    void CheckRequired() const;

    // CheckRequired, then runs the command; exceptions of the run pass through unchanged. May be
    // called again; the values set stay.
    void Run();
    // Runs the command without CheckRequired: a required input this call did not set runs with
    // the value the command was made with, as on a fresh object. For C++ callers that set what
    // they need; a script binding calls Run.
    void RunWithUnsetInputsAsMade();

    // "returnValue" through its handle getter. Throws UnknownArgument when the command declares
    // none and WrongKind when it has another type.
    bool GetBool() const;
    int GetInt() const;
    std::wstring GetWString() const;
    std::vector<std::uint64_t> GetIds() const;

    // The value an input holds now, through its handle getter: what this call set (or the run
    // made of it), else the value the command was made with. Throws WrongKind when the slot has
    // another type.
    bool GetBoolInput(std::size_t slot) const;
    int GetIntInput(std::size_t slot) const;
    std::wstring GetWStringInput(std::size_t slot) const;
    std::vector<std::uint64_t> GetIdsInput(std::size_t slot) const;

    const std::shared_ptr<CommandBase>& GetCommand() const;

private:
    friend class RunByName; // the run-by-name path (CommandRunner.cpp)
    // setsAllRequired: the caller sets every required input (CommandKeeper::TakeKept).
    CommandInvocation(CommandKeeper& keeper, bool setsAllRequired);
    void TakeFresh();
    void ThrowMissingRequired() const;
    template <class T> void Set(std::size_t slot, const T& value);
    template <class T> T GetSlot(std::size_t slot) const;
    template <class T> T GetReturn() const;
    void SetFromWeak(std::size_t slot, const std::shared_ptr<const WeakValue>& value);
    void SetPositional(const std::vector<std::shared_ptr<const WeakValue>>& values);
    bool SetExactKind(std::size_t slot, const WeakValue& value);
    void SetThroughProperty(std::size_t slot, const std::shared_ptr<const WeakValue>& value);
    void MarkGiven(std::size_t slot);
    void RestoreIfStale(std::size_t slot) const;
    void RunUnchecked();
    std::shared_ptr<WeakValue> ReturnAsWeakValue();

    CommandKeeper* m_keeper;
    bool m_kept = false; // true: the module's kept object, given back at the end
    std::shared_ptr<CommandBase>* m_command = nullptr; // the kept object or m_fresh
    std::shared_ptr<CommandBase> m_fresh;
    std::vector<unsigned char> m_freshStates;
    unsigned char* m_states = nullptr; // per slot: what the call knows of its value
    std::size_t m_missingRequired = 0; // required inputs not given yet
};
