#include <orbcommands/CommandRunner.h>

#include "CommandKeeper.h"

#include <orbcommands/StrongTypes.h>
#include <textforms/QuotedText.h>

#include <limits>

using Reason = CommandCallError::Reason;

CommandCallError::CommandCallError(Reason reason, const std::string& message)
    : std::invalid_argument(message), m_reason(reason) {}

CommandCallError::Reason CommandCallError::GetReason() const {
    return m_reason;
}

namespace {

// "<command>: argument "<name>" expects <type>, "
std::string ArgumentExpects(std::string_view qualifiedCommand, std::string_view argument,
                            std::string_view expectedType) {
    std::string text(qualifiedCommand);
    text += ": argument ";
    textforms::AppendQuoted(text, argument);
    text += " expects ";
    text += expectedType;
    text += ", ";
    return text;
}

} // namespace

std::string FormatArgumentMismatch(std::string_view qualifiedCommand, std::string_view argument,
                                   std::string_view expectedType, std::string_view got) {
    std::string text = ArgumentExpects(qualifiedCommand, argument, expectedType);
    text += "got ";
    text += got;
    return text;
}

std::string FormatArgumentOutOfRange(std::string_view qualifiedCommand, std::string_view argument,
                                     std::string_view expectedType, std::string_view value) {
    std::string text = ArgumentExpects(qualifiedCommand, argument, expectedType);
    text += value;
    text += " is out of range";
    return text;
}

// Every message below is built only when its error is thrown.
namespace {

std::string CountOf(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

[[noreturn]] void ThrowWrongKind(const CommandKeeper& keeper, std::size_t slot,
                                 WeakValue::Kind given) {
    const CommandSlot& target = keeper.Slots()[slot];
    throw CommandCallError(Reason::WrongKind,
                           FormatArgumentMismatch(keeper.QualifiedName(), target.name,
                                                  target.typeName, WeakValue::KindName(given)));
}

[[noreturn]] void ThrowIntOutOfRange(const CommandKeeper& keeper, std::size_t slot,
                                     std::int64_t value) {
    const CommandSlot& target = keeper.Slots()[slot];
    throw CommandCallError(Reason::OutOfRange,
                           FormatArgumentOutOfRange(keeper.QualifiedName(), target.name,
                                                    target.typeName, std::to_string(value)));
}

[[noreturn]] void ThrowNoAccessor(const CommandKeeper& keeper, const std::string& property,
                                  const char* which) {
    throw std::logic_error(keeper.QualifiedName() + ": property " + textforms::Quoted(property) +
                           " has no handle " + which);
}

template <class T> struct TypedAccess;
template <> struct TypedAccess<bool> {
    static constexpr CommandValueType type = CommandValueType::Bool;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::Bool;
};
template <> struct TypedAccess<int> {
    static constexpr CommandValueType type = CommandValueType::Int;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::Integer;
};
template <> struct TypedAccess<std::wstring> {
    static constexpr CommandValueType type = CommandValueType::WString;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::WText;
};
template <> struct TypedAccess<std::vector<std::uint64_t>> {
    static constexpr CommandValueType type = CommandValueType::Ids;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::IdList;
};

// Writes through a handle setter (signatures in StrongTypeProperty.h).
template <class T>
void CallSetter(const CommandKeeper::Accessors& accessors, std::shared_ptr<CommandBase>& command,
                const T& value) {
    if (accessors.primitive) {
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, T)>(accessors.setter)(&command,
                                                                                       value);
    } else {
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, const T&)>(accessors.setter)(
            &command, value);
    }
}

// Reads through a handle getter; a non-primitive getter hands over a new object.
template <class T>
inline T CallGetter(const CommandKeeper& keeper, const CommandKeeper::Accessors& accessors,
                    const std::shared_ptr<CommandBase>& command, const std::string& property) {
    if (accessors.getter == nullptr) {
        ThrowNoAccessor(keeper, property, "getter");
    }
    if (accessors.primitive) {
        return reinterpret_cast<T (*)(const std::shared_ptr<CommandBase>*)>(accessors.getter)(
            &command);
    }
    const std::unique_ptr<T> owned(
        reinterpret_cast<T* (*)(const std::shared_ptr<CommandBase>*)>(accessors.getter)(&command));
    if (!owned) {
        throw std::logic_error(keeper.QualifiedName() + ": the handle getter of " +
                               textforms::Quoted(property) + " returned nothing");
    }
    return std::move(*owned);
}

// Reads a property (an input or "returnValue") as T; WrongKind when it has another type.
template <class T>
T ReadTyped(const CommandKeeper& keeper, const CommandSlot& property,
            const CommandKeeper::Accessors& accessors,
            const std::shared_ptr<CommandBase>& command) {
    if (property.type != TypedAccess<T>::type) {
        throw CommandCallError(Reason::WrongKind, keeper.QualifiedName() + ": " +
                                                      textforms::Quoted(property.name) + " is " +
                                                      property.typeName + ", not " +
                                                      WeakValue::KindName(TypedAccess<T>::kind));
    }
    return CallGetter<T>(keeper, accessors, command, property.name);
}

// Writes value over a result let go by its caller, unless it holds that value already.
template <class T> inline void Overwrite(WeakValue& last, const T* held, T value) {
    if (held == nullptr || *held != value) {
        last = WeakValue(value);
    }
}

// The value of a call for a slot it gives (by position or by name).
const std::shared_ptr<const WeakValue>&
ValueFor(const CommandCall& call, const PreparedCommand& prepared, std::size_t slot) {
    const std::vector<std::size_t>& argumentSlots = prepared.GetArgumentSlots();
    for (std::size_t i = 0; i < call.positional.size(); ++i) {
        if (argumentSlots[i] == slot) {
            return call.positional[i];
        }
    }
    const std::string& name = prepared.GetSlots()[slot].name;
    for (const auto& [given, value] : call.named) {
        if (given == name) {
            return value;
        }
    }
    throw std::logic_error(prepared.GetQualifiedName() + ": no value for " +
                           textforms::Quoted(name)); // the caller checked it was given
}

CommandKeeper& FindKeeperOrThrow(const OrbStrongModule& module, const std::string& commandName) {
    CommandKeeper* keeper = module.FindKeeper(commandName);
    if (keeper == nullptr) {
        throw CommandCallError(Reason::UnknownCommand,
                               module.QualifiedName(commandName) + ": no such command");
    }
    return *keeper;
}

} // namespace

// ---- PreparedCommand ----

PreparedCommand::PreparedCommand(const OrbStrongModule& module, const std::string& commandName)
    : PreparedCommand(FindKeeperOrThrow(module, commandName)) {}

PreparedCommand::PreparedCommand(CommandKeeper& keeper)
    : m_keeper(&keeper), m_state(&keeper.KeptState()) {}

const std::string& PreparedCommand::GetQualifiedName() const {
    return m_keeper->QualifiedName();
}
const std::vector<CommandSlot>& PreparedCommand::GetSlots() const {
    return m_keeper->Slots();
}
const std::vector<std::size_t>& PreparedCommand::GetArgumentSlots() const {
    return m_keeper->ArgumentSlots();
}
std::size_t PreparedCommand::FindSlot(std::string_view name) const {
    return m_keeper->FindSlot(name);
}
bool PreparedCommand::HasReturnValue() const {
    return m_keeper->HasReturnValue();
}
CommandValueType PreparedCommand::GetReturnType() const {
    return m_keeper->ReturnSlot().type;
}
const char* PreparedCommand::GetReturnTypeName() const {
    return m_keeper->ReturnSlot().typeName;
}

bool PreparedCommand::IsScalarCall() const {
    return m_keeper->IsScalarCall();
}

namespace {

// Reads a bool or int "returnValue" through its by-value handle getter (0 when none).
std::int64_t ReadScalarReturn(const CommandKeeper& keeper,
                              const std::shared_ptr<CommandBase>* command) {
    const CommandKeeper::Accessors& accessors = keeper.ReturnAccessors();
    switch (accessors.exact) {
    case CommandValueType::Bool:
        return reinterpret_cast<bool (*)(const std::shared_ptr<CommandBase>*)>(accessors.getter)(
                   command)
                   ? 1
                   : 0;
    case CommandValueType::Int:
        return reinterpret_cast<int (*)(const std::shared_ptr<CommandBase>*)>(accessors.getter)(
            command);
    default:
        return 0; // no return value (IsScalarCall allows no other)
    }
}

} // namespace

// The one-step call in the cases CallScalar does not take inline: a command that is no scalar
// call, an int outside 32 bits, the first call (which makes the object), and a call that cannot
// have the kept object (in use, or another thread's), which runs on a fresh one.
std::int64_t PreparedCommand::CallScalarOtherwise(std::int64_t value) const {
    CommandKeeper& keeper = *m_keeper;
    if (!keeper.IsScalarCall()) {
        throw std::logic_error(keeper.QualifiedName() + ": takes no single bool or int value");
    }
    if (keeper.SlotAccessors(0).exact == CommandValueType::Int &&
        (value < std::numeric_limits<std::int32_t>::min() ||
         value > std::numeric_limits<std::int32_t>::max())) {
        ThrowIntOutOfRange(keeper, 0, value);
    }
    if (keeper.TakeKeptForScalar() == nullptr) {
        return CallScalarOnFresh(value);
    }
    return CallScalarOnKept(*m_state, value);
}

std::int64_t PreparedCommand::CallScalarOnFresh(std::int64_t value) const {
    CommandInvocation invocation(*this);
    if (m_keeper->SlotAccessors(0).exact == CommandValueType::Bool) {
        invocation.SetBool(0, value != 0);
    } else {
        invocation.SetInt(0, value);
    }
    invocation.Run();
    return ReadScalarReturn(*m_keeper, &invocation.GetCommand());
}

CommandCallError PreparedCommand::UnknownArgument(std::string_view name) const {
    std::string known;
    for (const CommandSlot& slot : m_keeper->Slots()) {
        known += (known.empty() ? "" : ", ") + slot.name;
    }
    return CommandCallError(
        Reason::UnknownArgument,
        m_keeper->QualifiedName() + ": unknown argument " + textforms::Quoted(name) +
            (known.empty() ? " (takes no arguments)" : " (arguments: " + known + ")"));
}

CommandCallError PreparedCommand::TooManyArguments(std::size_t given) const {
    return CommandCallError(Reason::TooManyArguments,
                            m_keeper->QualifiedName() + ": takes " +
                                CountOf(m_keeper->ArgumentSlots().size(), "argument") + ", " +
                                std::to_string(given) + " given");
}

CommandCallError PreparedCommand::DuplicateArgument(std::size_t slot) const {
    return CommandCallError(Reason::DuplicateArgument,
                            m_keeper->QualifiedName() + ": argument " +
                                textforms::Quoted(m_keeper->Slots().at(slot).name) +
                                " given twice");
}

// ---- CommandInvocation ----

// Inline so that run by name, which makes one per call, takes the kept object without a call.
inline CommandInvocation::CommandInvocation(CommandKeeper& keeper, bool setsAllRequired)
    : m_keeper(&keeper), m_missingRequired(keeper.RequiredCount()) {
    using Required = CommandKeeper::RequiredInputs;
    if (std::shared_ptr<CommandBase>* kept =
            m_keeper->TakeKept(setsAllRequired ? Required::SetsAll : Required::MayLeaveSome)) {
        m_kept = true;
        m_command = kept;
        m_states = m_keeper->KeptSlotStates();
        return;
    }
    TakeFresh();
}

CommandInvocation::CommandInvocation(const PreparedCommand& command)
    : CommandInvocation(*command.m_keeper, false) {}

// The kept object is in use: a call from inside its run, or from another thread.
void CommandInvocation::TakeFresh() {
    m_fresh = m_keeper->MakeCommand();
    m_freshStates.assign(m_keeper->Slots().size(), CommandKeeper::Initial);
    m_command = &m_fresh;
    m_states = m_freshStates.data();
}

CommandInvocation::~CommandInvocation() {
    if (m_kept) {
        m_keeper->GiveBack();
    }
}

inline void CommandInvocation::MarkGiven(std::size_t slot) {
    if (m_states[slot] != CommandKeeper::Given) {
        m_missingRequired -= m_keeper->Slots()[slot].required ? 1 : 0;
        m_states[slot] = CommandKeeper::Given;
    }
}

bool CommandInvocation::IsGiven(std::size_t slot) const {
    (void)m_keeper->Slots().at(slot); // a slot out of range is std::out_of_range
    return m_states[slot] == CommandKeeper::Given;
}

// A required input this call did not give may still hold another call's value (only on the
// kept object); it is set back before anyone reads or runs with it.
void CommandInvocation::RestoreIfStale(std::size_t slot) const {
    if (m_states[slot] == CommandKeeper::Stale) {
        m_keeper->RestoreInitial(slot);
    }
}

template <class T> void CommandInvocation::Set(std::size_t slot, const T& value) {
    const CommandSlot& target = m_keeper->Slots().at(slot);
    if (target.type != TypedAccess<T>::type) {
        ThrowWrongKind(*m_keeper, slot, TypedAccess<T>::kind);
    }
    const CommandKeeper::Accessors& accessors = m_keeper->SlotAccessors(slot);
    if (accessors.setter == nullptr) {
        ThrowNoAccessor(*m_keeper, target.name, "setter");
    }
    CallSetter(accessors, *m_command, value);
    MarkGiven(slot);
}

void CommandInvocation::SetBool(std::size_t slot, bool value) {
    Set(slot, value);
}
void CommandInvocation::SetInt(std::size_t slot, std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        if (m_keeper->Slots().at(slot).type == CommandValueType::Int) {
            ThrowIntOutOfRange(*m_keeper, slot, value);
        }
        ThrowWrongKind(*m_keeper, slot, WeakValue::Kind::Integer);
    }
    Set(slot, static_cast<int>(value));
}
void CommandInvocation::SetWString(std::size_t slot, const std::wstring& value) {
    Set(slot, value);
}
void CommandInvocation::SetIds(std::size_t slot, const std::vector<std::uint64_t>& value) {
    Set(slot, value);
}

// The script-value path, for a slot its caller marks given. A bool for a bool input, or an
// integer in 32 bits for an int input, is what the tag's Extract takes unchanged
// (StrongTypes.cpp), so it goes straight to the handle setter, as a typed call's would. Every
// other value, refused ones included, is converted by the property of this very object itself.
inline void CommandInvocation::SetFromWeak(std::size_t slot,
                                           const std::shared_ptr<const WeakValue>& value) {
    if (!value || !SetExactKind(slot, *value)) {
        SetThroughProperty(slot, value);
    }
}

void CommandInvocation::SetThroughProperty(std::size_t slot,
                                           const std::shared_ptr<const WeakValue>& value) {
    PropertyImplBase& property = *(*m_command)->GetReflectionInfo().GetProperties()[slot];
    if (value && property.SetFrom(value)) {
        return;
    }
    if (value && value->AsInteger() != nullptr &&
        m_keeper->Slots()[slot].type == CommandValueType::Int) {
        ThrowIntOutOfRange(*m_keeper, slot, *value->AsInteger());
    }
    ThrowWrongKind(*m_keeper, slot, value ? value->GetKind() : WeakValue::Kind::Empty);
}

inline bool CommandInvocation::SetExactKind(std::size_t slot, const WeakValue& value) {
    const CommandKeeper::Accessors& accessors = m_keeper->SlotAccessors(slot);
    switch (accessors.exact) {
    case CommandValueType::Int: {
        const std::int64_t* held = value.AsInteger();
        if (held == nullptr || *held < std::numeric_limits<std::int32_t>::min() ||
            *held > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, int)>(accessors.setter)(
            m_command, static_cast<int>(*held));
        return true;
    }
    case CommandValueType::Bool: {
        const bool* held = value.AsBool();
        if (held == nullptr) {
            return false;
        }
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, bool)>(accessors.setter)(m_command,
                                                                                          *held);
        return true;
    }
    default:
        return false;
    }
}

// Values by position alone, in declaration order, that reach every required input (checked
// by their count before the object was taken, see RunByName::Run).
inline void
CommandInvocation::SetPositional(const std::vector<std::shared_ptr<const WeakValue>>& values) {
    m_missingRequired = 0;
    // Locals: the setters are calls, and the states' byte stores might otherwise be taken to
    // change the lists.
    const std::size_t* slots = m_keeper->ArgumentSlots().data();
    const std::shared_ptr<const WeakValue>* given = values.data();
    const std::size_t count = values.size();
    unsigned char* states = m_states;
    for (std::size_t i = 0; i < count; ++i) {
        SetFromWeak(slots[i], given[i]);
        states[slots[i]] = CommandKeeper::Given;
    }
}

void CommandInvocation::CheckRequired() const {
    if (m_missingRequired != 0) {
        ThrowMissingRequired();
    }
}

// Throws MissingArgument for the first required input not given.
void CommandInvocation::ThrowMissingRequired() const {
    const std::vector<CommandSlot>& slots = m_keeper->Slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].required && m_states[i] != CommandKeeper::Given) {
            throw CommandCallError(Reason::MissingArgument, m_keeper->QualifiedName() +
                                                                ": missing required argument " +
                                                                textforms::Quoted(slots[i].name) +
                                                                " (" + slots[i].typeName + ")");
        }
    }
}

void CommandInvocation::Run() {
    CheckRequired();
    RunUnchecked();
}

inline void CommandInvocation::RunUnchecked() {
    (*m_command)->Run();
}

void CommandInvocation::RunWithUnsetInputsAsMade() {
    for (std::size_t slot = 0; slot < m_keeper->Slots().size(); ++slot) {
        RestoreIfStale(slot);
    }
    RunUnchecked();
}

template <class T> T CommandInvocation::GetReturn() const {
    if (!m_keeper->HasReturnValue()) {
        throw CommandCallError(Reason::UnknownArgument,
                               m_keeper->QualifiedName() + ": declares no return value");
    }
    return ReadTyped<T>(*m_keeper, m_keeper->ReturnSlot(), m_keeper->ReturnAccessors(), *m_command);
}

template <class T> T CommandInvocation::GetSlot(std::size_t slot) const {
    const CommandSlot& input = m_keeper->Slots().at(slot);
    RestoreIfStale(slot);
    return ReadTyped<T>(*m_keeper, input, m_keeper->SlotAccessors(slot), *m_command);
}

bool CommandInvocation::GetBool() const {
    return GetReturn<bool>();
}
int CommandInvocation::GetInt() const {
    return GetReturn<int>();
}
std::wstring CommandInvocation::GetWString() const {
    return GetReturn<std::wstring>();
}
std::vector<std::uint64_t> CommandInvocation::GetIds() const {
    return GetReturn<std::vector<std::uint64_t>>();
}

bool CommandInvocation::GetBoolInput(std::size_t slot) const {
    return GetSlot<bool>(slot);
}
int CommandInvocation::GetIntInput(std::size_t slot) const {
    return GetSlot<int>(slot);
}
std::wstring CommandInvocation::GetWStringInput(std::size_t slot) const {
    return GetSlot<std::wstring>(slot);
}
std::vector<std::uint64_t> CommandInvocation::GetIdsInput(std::size_t slot) const {
    return GetSlot<std::vector<std::uint64_t>>(slot);
}

const std::shared_ptr<CommandBase>& CommandInvocation::GetCommand() const {
    return *m_command;
}

// A bool or int result of the kept object is written over the last one when its caller has let
// that go (nobody else can reach it then), so such a call allocates nothing. Other results are
// read through GetInto as they always were: they allocate anyway.
inline std::shared_ptr<WeakValue> CommandInvocation::ReturnAsWeakValue() {
    const bool recyclable = m_kept && m_keeper->ReturnIsRecyclable();
    if (recyclable) {
        std::shared_ptr<WeakValue>& last = m_keeper->LastResult();
        if (last.use_count() == 1) {
            // The slot's type is known here, so the result is read without GetReturn's checks;
            // a result equal to the last one (the usual case) leaves it as it is.
            const CommandKeeper::Accessors& accessors = m_keeper->ReturnAccessors();
            if (accessors.exact == CommandValueType::Bool) {
                Overwrite(*last, last->AsBool(),
                          reinterpret_cast<bool (*)(const std::shared_ptr<CommandBase>*)>(
                              accessors.getter)(m_command));
            } else {
                Overwrite<std::int64_t>(
                    *last, last->AsInteger(),
                    reinterpret_cast<int (*)(const std::shared_ptr<CommandBase>*)>(
                        accessors.getter)(m_command));
            }
            return last;
        }
    }
    if (!m_keeper->HasReturnValue()) {
        return nullptr;
    }
    std::shared_ptr<WeakValue> result;
    (*m_command)->GetReflectionInfo().GetReturnValue()->GetInto(result);
    if (recyclable) {
        m_keeper->LastResult() = result;
    }
    return result;
}

// ---- Run by name ----

// A class rather than a friend function: a friend declaration of an exported function would
// redeclare it without its import attribute on Windows.
class RunByName {
public:
    static std::shared_ptr<WeakValue> Run(const OrbStrongModule& module,
                                          const std::string& commandName, const CommandCall& call);

private:
    static CommandKeeper& FindKeeper(const OrbStrongModule& module, const std::string& commandName);
    // The general case: values by name too, or arguments in another order than declared.
    static void SetInDeclarationOrder(CommandInvocation& invocation,
                                      const PreparedCommand& prepared, const CommandCall& call);
};

// OrbStrongModule::FindKeeper, with its first try inline: a script calling one command again
// and again finds it here.
inline CommandKeeper& RunByName::FindKeeper(const OrbStrongModule& module,
                                            const std::string& commandName) {
    CommandKeeper* last = module.m_lastFound.load(std::memory_order_relaxed);
    if (last != nullptr && last->HasName(commandName, orbcommands_detail::NameKey(commandName))) {
        return *last;
    }
    return FindKeeperOrThrow(module, commandName);
}

// Always inline: its one caller is RunCommandByName, which is the exported name of the same call.
[[gnu::always_inline]] inline std::shared_ptr<WeakValue>
RunByName::Run(const OrbStrongModule& module, const std::string& commandName,
               const CommandCall& call) {
    CommandKeeper& keeper = FindKeeper(module, commandName);
    const std::vector<std::size_t>& argumentSlots = keeper.ArgumentSlots();
    if (call.positional.size() > argumentSlots.size()) {
        throw PreparedCommand(keeper).TooManyArguments(call.positional.size());
    }
    // The usual call: values by position alone, in declaration order, every required input
    // among them.
    const bool positional = call.named.empty() && keeper.ArgumentsInDeclarationOrder() &&
                            call.positional.size() >= keeper.ArgumentsCoveringRequired();
    CommandInvocation invocation(keeper, positional);
    if (positional) {
        invocation.SetPositional(call.positional);
    } else {
        SetInDeclarationOrder(invocation, PreparedCommand(keeper), call);
    }
    invocation.RunUnchecked(); // every required input was given, as checked before any was set
    return invocation.ReturnAsWeakValue();
}

std::shared_ptr<WeakValue> RunCommandByName(const OrbStrongModule& module,
                                            const std::string& commandName,
                                            const CommandCall& call) {
    return RunByName::Run(module, commandName, call);
}

// Every value is matched to its slot before any is set, so a call that does not fit sets
// nothing; the values are then set in declaration order.
void RunByName::SetInDeclarationOrder(CommandInvocation& invocation,
                                      const PreparedCommand& prepared, const CommandCall& call) {
    const std::vector<std::size_t>& argumentSlots = prepared.GetArgumentSlots();
    for (std::size_t i = 0; i < call.positional.size(); ++i) {
        invocation.MarkGiven(argumentSlots[i]);
    }
    for (const auto& [name, value] : call.named) {
        const std::size_t slot = prepared.FindSlot(name);
        if (slot == PreparedCommand::kNoSlot) {
            throw prepared.UnknownArgument(name);
        }
        if (invocation.m_states[slot] == CommandKeeper::Given) {
            throw prepared.DuplicateArgument(slot);
        }
        invocation.MarkGiven(slot);
    }
    invocation.CheckRequired();
    const std::vector<CommandSlot>& slots = prepared.GetSlots();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        if (invocation.m_states[slot] == CommandKeeper::Given) {
            invocation.SetFromWeak(slot, ValueFor(call, prepared, slot));
        }
    }
}
