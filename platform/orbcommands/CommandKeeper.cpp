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

CommandKeeper::Accessors AccessorsOf(const PropertyImplBase& property) {
    return CommandKeeper::Accessors{property.GetSetterFunctionPointer(),
                                    property.GetGetterFunctionPointer(), property.IsPrimitive()};
}

} // namespace

CommandKeeper::CommandKeeper(std::string qualifiedName, const CommandBase& prototype,
                             CommandCreator create)
    : m_qualifiedName(std::move(qualifiedName)), m_create(create) {
    const ReflectionInfo& reflection = prototype.GetReflectionInfo();
    for (const std::shared_ptr<PropertyImplBase>& property : reflection.GetProperties()) {
        m_slots.push_back(SlotOf(*property));
        m_accessors.push_back(AccessorsOf(*property));
        m_requiredCount += m_slots.back().required ? 1 : 0;
    }
    for (const std::string& argument : prototype.GetArgumentNames()) {
        // The declaration checked that every argument names an input property.
        m_argumentSlots.push_back(FindSlot(argument));
    }
    if (const std::shared_ptr<PropertyImplBase>& returnValue = reflection.GetReturnValue()) {
        m_hasReturnValue = true;
        m_returnSlot = SlotOf(*returnValue);
        m_returnAccessors = AccessorsOf(*returnValue);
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

std::shared_ptr<CommandBase>* CommandKeeper::TakeKept() {
    if (m_inUse.exchange(true, std::memory_order_acquire)) {
        return nullptr;
    }
    try {
        if (m_kept) {
            ResetKept();
        } else {
            MakeKept();
        }
    } catch (...) {
        GiveBack();
        throw;
    }
    return &m_kept;
}

void CommandKeeper::GiveBack() {
    m_inUse.store(false, std::memory_order_release);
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
    m_kept = std::move(command);
}

// Optional inputs are set back at once, whatever the last call or run did with them, as a call
// that does not give one must see its initial value. A required input must be given by the
// call, so setting it back here would be wasted work on every call; it is set back only when a
// caller reads it or runs without giving it (CommandInvocation).
void CommandKeeper::ResetKept() {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].required) {
            m_keptStates[i] = Stale;
        } else {
            RestoreInitial(i);
        }
    }
}

void CommandKeeper::RestoreInitial(std::size_t slot) {
    PropertyImplBase& property = *m_kept->GetReflectionInfo().GetProperties()[slot];
    if (!m_initial[slot] || !property.SetFrom(m_initial[slot])) {
        throw std::logic_error(m_qualifiedName + ": input " +
                               textforms::Quoted(m_slots[slot].name) +
                               " refuses the value it was made with");
    }
    m_keptStates[slot] = Initial;
}
