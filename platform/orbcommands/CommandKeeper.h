// What a module keeps for each registration so that calls need not work anything out again:
// the slots of the inputs and arguments, the handle accessors of each slot, the qualified name
// for messages, and the one command object calls take in turn (see CommandRunner.h).
#pragma once

#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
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
    };

    CommandKeeper(std::string qualifiedName, const CommandBase& prototype, CommandCreator create);
    ~CommandKeeper();
    CommandKeeper(const CommandKeeper&) = delete;
    CommandKeeper& operator=(const CommandKeeper&) = delete;

    const std::string& QualifiedName() const { return m_qualifiedName; }
    const std::vector<CommandSlot>& Slots() const { return m_slots; }
    const std::vector<std::size_t>& ArgumentSlots() const { return m_argumentSlots; }
    std::size_t RequiredCount() const { return m_requiredCount; }
    std::size_t FindSlot(std::string_view name) const;
    const Accessors& SlotAccessors(std::size_t slot) const { return m_accessors[slot]; }
    bool HasReturnValue() const { return m_hasReturnValue; }
    const CommandSlot& ReturnSlot() const { return m_returnSlot; }
    const Accessors& ReturnAccessors() const { return m_returnAccessors; }

    // What a call knows of each slot's value.
    enum SlotState : unsigned char {
        Stale = 0,   // a required input of the kept object: may hold another call's value
        Given = 1,   // set by this call
        Initial = 2, // holds the value the object was made with
    };

    // The kept object, made on first use, its optional inputs reset to their initial values
    // (Initial) and its required ones Stale; null when another call holds it. A non-null result
    // must be given back with GiveBack. Throws what making or resetting the object throws (and
    // then holds nothing).
    std::shared_ptr<CommandBase>* TakeKept();
    unsigned char* KeptSlotStates() { return m_keptStates.data(); }
    // Sets a slot of the kept object back to its initial value (for the holder only).
    void RestoreInitial(std::size_t slot);
    void GiveBack();

    // A fresh object from the creation function, checked against the registration.
    std::shared_ptr<CommandBase> MakeCommand() const;

private:
    void MakeKept();
    void ResetKept();

    std::string m_qualifiedName;
    CommandCreator m_create;
    std::vector<CommandSlot> m_slots;
    std::vector<Accessors> m_accessors;
    std::vector<std::size_t> m_argumentSlots;
    std::size_t m_requiredCount = 0;
    bool m_hasReturnValue = false;
    CommandSlot m_returnSlot;
    Accessors m_returnAccessors;

    // The kept object is used by whoever set m_inUse from false to true; only that holder
    // reads or writes the members below.
    std::atomic<bool> m_inUse{false};
    std::shared_ptr<CommandBase> m_kept;
    std::vector<std::shared_ptr<const WeakValue>> m_initial; // per slot, as made
    std::vector<unsigned char> m_keptStates;                 // per slot, a SlotState
};
