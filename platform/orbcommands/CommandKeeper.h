// What a module keeps for each registration so that calls need not work anything out again:
// the slots of the inputs and arguments, the handle accessors of each slot, the qualified name
// for messages, and the one command object calls take in turn (see CommandRunner.h).
#pragma once

#include "CommandNames.h"

#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class CommandKeeper {
public:
    // The handle accessors of a property, as PropertyImplBase gives them (StrongTypeProperty.h
    // documents their signatures). They are static functions of the command class, the same for
    // every object its creation function makes, so they are taken once from the prototype.
    struct Accessors {
        void (*setter)() = nullptr;
        void (*getter)() = nullptr;
        bool primitive = false;
        // Bool or Int when the accessors take or give that value by value (a primitive bool or
        // int property with both accessors), so that a call needs no check to use them;
        // otherwise Other.
        CommandValueType exact = CommandValueType::Other;
    };

    // nameKey: the module's key of the command's name (OrbStrongModule.cpp).
    CommandKeeper(std::string name, std::pair<std::size_t, std::uint64_t> nameKey,
                  std::string qualifiedName, const CommandBase& prototype, CommandCreator create);
    ~CommandKeeper();
    CommandKeeper(const CommandKeeper&) = delete;
    CommandKeeper& operator=(const CommandKeeper&) = delete;

    const std::string& Name() const { return m_name; }
    // True when name, whose key is given, is this command's name.
    bool HasName(const std::string& name, std::pair<std::size_t, std::uint64_t> key) const {
        return m_nameKey == key && orbcommands_detail::SameName(m_name, name);
    }
    const std::string& QualifiedName() const { return m_qualifiedName; }
    const std::vector<CommandSlot>& Slots() const { return m_slots; }
    const std::vector<std::size_t>& ArgumentSlots() const { return m_argumentSlots; }
    // True when each argument's slot comes after the one before: values given by position
    // alone are then in declaration order.
    bool ArgumentsInDeclarationOrder() const { return m_argumentsInDeclarationOrder; }
    // How many values by position alone give every required input: one past the last argument
    // that is required, or more than there are arguments when some required input is none.
    std::size_t ArgumentsCoveringRequired() const { return m_argumentsCoveringRequired; }
    std::size_t RequiredCount() const { return m_requiredCount; }
    std::size_t FindSlot(std::string_view name) const;
    const Accessors& SlotAccessors(std::size_t slot) const { return m_accessors[slot]; }
    bool HasReturnValue() const { return m_hasReturnValue; }
    const CommandSlot& ReturnSlot() const { return m_returnSlot; }
    const Accessors& ReturnAccessors() const { return m_returnAccessors; }
    // True when the return value is a bool or an int read through a handle getter by value
    // (ReturnAccessors().exact): run by name may then write a call's result over the last one
    // (CommandInvocation::ReturnAsWeakValue).
    bool ReturnIsRecyclable() const { return m_returnAccessors.exact != CommandValueType::Other; }
    // PreparedCommand::IsScalarCall.
    bool IsScalarCall() const { return m_scalarCall; }

    // What a call knows of each slot's value.
    enum SlotState : unsigned char {
        Stale = 0,   // a required input of the kept object: may hold another call's value
        Given = 1,   // set by this call
        Initial = 2, // holds the value the object was made with
    };
    static_assert(Given == orbcommands_detail::KeptObjectState::kGiven);

    // What a call taking the kept object does with its required inputs: may leave some unset,
    // or sets every one of them (marking each Given) before anything reads their states.
    enum class RequiredInputs { MayLeaveSome, SetsAll };

    // The kept object, made on first use, its optional inputs reset to their initial values
    // (Initial) and its required ones Stale (left as they are for a caller that SetsAll); null
    // when a call holds it already or the calling thread is not the one that owns it. A
    // non-null result must be given back with GiveBack. Throws what making or resetting the
    // object throws (and then holds nothing).
    std::shared_ptr<CommandBase>* TakeKept(RequiredInputs required) {
        // Inline for the usual case: the owner calling again with no call in progress.
        if (m_state.owner.load(std::memory_order_acquire) != std::this_thread::get_id() ||
            m_state.inUse || !m_state.kept) {
            return TakeKeptFirstOrNone(required);
        }
        m_state.inUse = true;
        Reset(required);
        return &m_state.kept;
    }
    // TakeKept for a command that IsScalarCall, whose one input every call sets: there is
    // nothing to reset. (PreparedCommand::CallScalar takes the object itself in the usual case.)
    std::shared_ptr<CommandBase>* TakeKeptForScalar() {
        return TakeKeptFirstOrNone(RequiredInputs::SetsAll);
    }
    // What PreparedCommand::CallScalar reads (CommandRunner.h).
    orbcommands_detail::KeptObjectState& KeptState() { return m_state; }
    unsigned char* KeptSlotStates() { return m_keptStates.data(); }
    // The result run by name last returned from the kept object (for the holder only).
    std::shared_ptr<WeakValue>& LastResult() { return m_lastResult; }
    // Sets a slot of the kept object back to its initial value (for the holder only).
    void RestoreInitial(std::size_t slot);
    void GiveBack() { m_state.inUse = false; }

    // A fresh object from the creation function, checked against the registration.
    std::shared_ptr<CommandBase> MakeCommand() const;

private:
    std::shared_ptr<CommandBase>* TakeKeptFirstOrNone(RequiredInputs required);
    void MakeKept();
    // For the holder: optional inputs back to their initial values, required ones Stale
    // unless the caller sets them all.
    void Reset(RequiredInputs required) {
        if (!m_optionalSlots.empty()) {
            ResetOptional();
        }
        if (required == RequiredInputs::MayLeaveSome) {
            for (const std::size_t slot : m_requiredSlots) {
                m_keptStates[slot] = Stale;
            }
        }
    }
    void ResetOptional();

    std::string m_name;
    std::pair<std::size_t, std::uint64_t> m_nameKey;
    std::string m_qualifiedName;
    CommandCreator m_create;
    std::vector<CommandSlot> m_slots;
    std::vector<Accessors> m_accessors;
    std::vector<std::size_t> m_argumentSlots;
    bool m_argumentsInDeclarationOrder = true;
    std::size_t m_argumentsCoveringRequired = 0;
    std::vector<std::size_t> m_requiredSlots;
    std::size_t m_requiredCount = 0; // m_requiredSlots.size(), read on every call
    std::vector<std::size_t> m_optionalSlots;
    bool m_hasReturnValue = false;
    CommandSlot m_returnSlot;
    Accessors m_returnAccessors;
    bool m_scalarCall = false;

    // The kept object belongs to the first thread that calls the command; calls from any other
    // thread run on fresh objects. So only the owner reads or writes the members below (and
    // m_state's owner, in-use flag, object and slot states), and taking the object needs no
    // atomic read-modify-write after the first call.
    orbcommands_detail::KeptObjectState m_state;
    std::vector<std::shared_ptr<const WeakValue>> m_initial; // per slot, as made
    std::vector<unsigned char> m_keptStates;                 // per slot, a SlotState
    std::shared_ptr<WeakValue> m_lastResult;
};
