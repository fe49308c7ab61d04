#include "CommandKeeper.h"

#include <orbcommands/StrongTypes.h>
#include <textforms/QuotedText.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using namespace OrbCommandsNamespace;

CommandValueType ValueTypeOf(const StrongTypeBase& type) {
    if (&type == &BoolType::GetInstance()) {
        return CommandValueType::Bool;
    }
    if (&type == &IntType::GetInstance()) {
        return CommandValueType::Int;
    }
    if (&type == &WStringType::GetInstance()) {
        return CommandValueType::WString;
    }
    if (&type == &VectorOfUIntPtrType::GetInstance()) {
        return CommandValueType::Ids;
    }
    return CommandValueType::Other;
}

CommandSlot SlotOf(const PropertyImplBase& property) {
    const StrongTypeBase& type = property.GetStrongType();
    return CommandSlot{property.GetName(), ValueTypeOf(type), type.GetTypeName(),
                       property.GetRequirement() == PropertyBase::RequiredArg};
}

CommandKeeper::Accessors AccessorsOf(const PropertyImplBase& property, CommandValueType type) {
    CommandKeeper::Accessors accessors{property.GetSetterFunctionPointer(),
                                       property.GetGetterFunctionPointer(), property.IsPrimitive()};
    const bool byValue = (type == CommandValueType::Bool || type == CommandValueType::Int) &&
                         accessors.primitive && accessors.setter != nullptr &&
                         accessors.getter != nullptr;
    accessors.exact = byValue ? type : CommandValueType::Other;
    return accessors;
}

} // namespace

CommandKeeper::CommandKeeper(std::string name, std::pair<std::size_t, std::uint64_t> nameKey,
                             std::string qualifiedName, const CommandBase& prototype,
                             CommandCreator create)
    : m_name(std::move(name)), m_nameKey(nameKey), m_qualifiedName(std::move(qualifiedName)),
      m_create(create) {
    const ReflectionInfo& reflection = prototype.GetReflectionInfo();
    for (const std::shared_ptr<PropertyImplBase>& property : reflection.GetProperties()) {
        m_slots.push_back(SlotOf(*property));
        m_accessors.push_back(AccessorsOf(*property, m_slots.back().type));
        std::vector<std::size_t>& kind =
            m_slots.back().required ? m_requiredSlots : m_optionalSlots;
        kind.push_back(m_slots.size() - 1);
    }
    m_requiredCount = m_requiredSlots.size();
    for (const std::string& argument : prototype.GetArgumentNames()) {
        // The declaration checked that every argument names an input property.
        const std::size_t slot = FindSlot(argument);
        if (!m_argumentSlots.empty() && slot <= m_argumentSlots.back()) {
            m_argumentsInDeclarationOrder = false;
        }
        m_argumentSlots.push_back(slot);
    }
    std::size_t requiredArguments = 0;
    for (std::size_t i = 0; i < m_argumentSlots.size(); ++i) {
        if (m_slots[m_argumentSlots[i]].required) {
            ++requiredArguments;
            m_argumentsCoveringRequired = i + 1;
        }
    }
    if (requiredArguments < m_requiredSlots.size()) {
        m_argumentsCoveringRequired = m_argumentSlots.size() + 1; // a required input is no argument
    }
    if (const std::shared_ptr<PropertyImplBase>& returnValue = reflection.GetReturnValue()) {
        m_hasReturnValue = true;
        m_returnSlot = SlotOf(*returnValue);
        m_returnAccessors = AccessorsOf(*returnValue, m_returnSlot.type);
    }
    m_scalarCall = m_slots.size() == 1 && m_argumentSlots.size() == 1 &&
                   m_accessors[0].exact != CommandValueType::Other &&
                   (!m_hasReturnValue || ReturnIsRecyclable());
    if (m_scalarCall) {
        m_state.scalarInput = m_accessors[0].exact;
        m_state.scalarSetter = m_accessors[0].setter;
        m_state.scalarResult = m_hasReturnValue ? m_returnAccessors.exact : CommandValueType::Other;
        m_state.scalarGetter = m_returnAccessors.getter;
    }
}

CommandKeeper::~CommandKeeper() = default;

std::size_t CommandKeeper::FindSlot(std::string_view name) const {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].name == name) {
            return i;
        }
    }
    return PreparedCommand::kNoSlot;
}

std::shared_ptr<CommandBase> CommandKeeper::MakeCommand() const {
    std::shared_ptr<CommandBase> command = m_create();
    if (!command) {
        throw std::logic_error(m_qualifiedName + ": the creation function made no command");
    }
    // Slots are positions in the registration's declaration; an object declared otherwise
    // would have its values written to the wrong members.
    const std::vector<std::shared_ptr<PropertyImplBase>>& properties =
        command->GetReflectionInfo().GetProperties();
    const auto sameName = [](const std::shared_ptr<PropertyImplBase>& property,
                             const CommandSlot& slot) { return property->GetName() == slot.name; };
    if (!std::equal(properties.begin(), properties.end(), m_slots.begin(), m_slots.end(),
                    sameName) ||
        static_cast<bool>(command->GetReflectionInfo().GetReturnValue()) != m_hasReturnValue) {
        throw std::logic_error(m_qualifiedName +
                               ": the creation function made a command declared unlike its "
                               "registration");
    }
    return command;
}

// The first call (which makes the object and, on the first call of all, claims it for its
// thread), or a call that cannot have it.
std::shared_ptr<CommandBase>* CommandKeeper::TakeKeptFirstOrNone(RequiredInputs required) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id owner = m_state.owner.load(std::memory_order_acquire);
    if (owner != caller &&
        (owner != std::thread::id() || !m_state.owner.compare_exchange_strong(owner, caller))) {
        return nullptr;
    }
    if (m_state.inUse) {
        return nullptr;
    }
    m_state.inUse = true;
    if (m_state.kept) {
        Reset(required);
        return &m_state.kept;
    }
    try {
        MakeKept();
    } catch (...) {
        GiveBack();
        throw;
    }
    return &m_state.kept;
}

// Records what each input holds right after construction: the value a call that does not give
// it must see.
void CommandKeeper::MakeKept() {
    std::shared_ptr<CommandBase> command = MakeCommand();
    const std::vector<std::shared_ptr<PropertyImplBase>>& properties =
        command->GetReflectionInfo().GetProperties();
    std::vector<std::shared_ptr<const WeakValue>> initial(properties.size());
    for (std::size_t i = 0; i < properties.size(); ++i) {
        std::shared_ptr<WeakValue> value;
        properties[i]->GetInto(value);
        initial[i] = std::move(value);
    }
    std::vector<unsigned char> states(properties.size(), Initial);
    m_initial = std::move(initial);
    m_keptStates = std::move(states);
    m_state.slotStates = m_keptStates.data();
    m_state.kept = std::move(command);
}

// Optional inputs are set back at once, whatever the last call or run did with them, as a call
// that does not give one must see its initial value. A required input must be given by the
// call, so setting it back here would be wasted work on every call; it is marked Stale and set
// back only when a caller reads it or runs without giving it (CommandInvocation). Throws what
// setting a value back throws, and then gives the object back.
void CommandKeeper::ResetOptional() {
    try {
        for (const std::size_t slot : m_optionalSlots) {
            RestoreInitial(slot);
        }
    } catch (...) {
        GiveBack();
        throw;
    }
}

void CommandKeeper::RestoreInitial(std::size_t slot) {
    PropertyImplBase& property = *m_state.kept->GetReflectionInfo().GetProperties()[slot];
    if (!m_initial[slot] || !property.SetFrom(m_initial[slot])) {
        throw std::logic_error(m_qualifiedName + ": input " +
                               textforms::Quoted(m_slots[slot].name) +
                               " refuses the value it was made with");
    }
    m_keptStates[slot] = Initial;
}
