/*
 * Keeps a module's commands and finds them by name. Registration copies what a prototype tells
 * about itself into a record and puts a keeper at the same position of a parallel list. Commands
 * that are not options constructors also get an index entry and a place in a hash table. A lookup
 * turns the name into a key, probes that table and follows the index entry to the record or the
 * keeper. Registration changes these lists without a lock, so it must not run at the same time as
 * a lookup.
 */
#include <orbcommands/OrbStrongModule.h>

#include "CommandKeeper.h"
#include "CommandNames.h"

#include <orbcommands/StrongTypes.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

using orbcommands_detail::NameKey;
using orbcommands_detail::SameName;

// The values are passed by position, so their order must match PropertyDeclaration. The type name
// and the primitive flag come from the property's strong type, the rest from the property itself.
PropertyDeclaration Describe(const PropertyImplBase& property) {
    const OrbCommandsNamespace::StrongTypeBase& type = property.GetStrongType();
    return PropertyDeclaration{
        property.GetName(),      property.GetDescription(), property.GetDetailedDescription(),
        property.GetInOutType(), property.GetRequirement(), type.GetTypeName(),
        type.IsESPrimitive()};
}

// The first place of a key in a name table of 2^bits places.
std::size_t FirstPlace(const std::pair<std::size_t, std::uint64_t>& key, unsigned bits) {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u; // 2^64 divided by the golden ratio
    const std::uint64_t mixed = (key.second ^ (key.first * kMix)) * kMix;
    // The multiplication carries every bit of its input upwards, so the top bits are the best
    // mixed ones. With 3 bits the shift is 61 and the place lies in 0..7. Zero bits would mean a
    // shift by 64, which is undefined; the smallest table of 8 places rules that out.
    return static_cast<std::size_t>(mixed >> (64 - bits));
}

// Gives the smallest power of two that holds the places: 8 gives 3 bits, 10 gives 4, and 0 or 1
// gives 0.
unsigned TableBits(std::size_t places) {
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < places) {
        ++bits;
    }
    return bits;
}

// A name table for the entries (see m_nameTable): twice as many places as entries, at least 8.
template <class Entries> std::vector<std::uint32_t> MakeNameTable(const Entries& entries) {
    // Five entries ask for 10 places and get 16. At least half of the places stay empty, which
    // keeps probe runs short and guarantees that each one ends.
    const unsigned bits = TableBits(std::max<std::size_t>(8, 2 * entries.size()));
    std::vector<std::uint32_t> table(std::size_t{1} << bits, 0);
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t place = FirstPlace(entries[i].key, bits);
        // A taken place sends the entry on to the next one, and the mask wraps the end round to
        // the start: in a table of 8, place 7 is followed by 0.
        while (table[place] != 0) {
            place = (place + 1) & mask;
        }
        // Positions are stored plus one, because 0 marks an empty place.
        table[place] = static_cast<std::uint32_t>(i + 1);
    }
    return table;
}
} // namespace

OrbStrongModule::OrbStrongModule(const std::string& name, const std::wstring& description,
                                 const std::string& shortName, InitFunction init,
                                 DescriptionFunction extraDescription)
    : m_name(name), m_description(description), m_shortName(shortName), m_init(init),
      m_extraDescription(extraDescription) {}

OrbStrongModule::~OrbStrongModule() = default;

// Nothing remembers an earlier run: a second call runs the function again, and a command that it
// registers again makes Register throw.
void OrbStrongModule::Initialize() {
    if (m_init != nullptr) {
        m_init(*this);
    }
}

void OrbStrongModule::Register(const CommandBase& prototype, CommandCreator create) {
    if (create == nullptr) {
        throw std::invalid_argument("module \"" + m_name + "\": command \"" + prototype.GetName() +
                                    "\" registered without creation "
                                    "function");
    }
    const std::string name = prototype.GetName();
    if (name.empty()) {
        throw std::logic_error("module \"" + m_name + "\": command registered without a name");
    }
    // A command and an options constructor may share a name; only two of the same sort count as a
    // duplicate.
    const bool isOptionsConstructor = prototype.IsAConstructor();
    for (const CommandRegistration& existing : m_registrations) {
        if (existing.declaration.name == name &&
            existing.isOptionsConstructor == isOptionsConstructor) {
            throw std::logic_error("module \"" + m_name + "\": command \"" + name +
                                   "\" registered twice");
        }
    }

    // Everything is copied now: the prototype usually dies right after this call.
    CommandRegistration registration;
    CommandDeclaration& declaration = registration.declaration;
    declaration.name = name;
    declaration.description = prototype.GetDescription();
    const ReflectionInfo& reflection = prototype.GetReflectionInfo();
    for (const std::shared_ptr<PropertyImplBase>& property : reflection.GetProperties()) {
        declaration.properties.push_back(Describe(*property));
    }
    if (const std::shared_ptr<PropertyImplBase>& returnValue = reflection.GetReturnValue()) {
        declaration.hasReturnValue = true;
        declaration.returnValue = Describe(*returnValue);
    }
    declaration.argumentNames = prototype.GetArgumentNames();
    declaration.containsOptionalProperties = reflection.ContainsOptionalProperties();
    registration.isOptionsConstructor = isOptionsConstructor;
    registration.create = create;
    // The keeper is built while the prototype is still alive and before a list changes, so an
    // exception here needs no undoing.
    auto keeper = std::make_unique<CommandKeeper>(name, NameKey(name), QualifiedName(name),
                                                  prototype, create);
    // Room in both lists first, so that a failure leaves the module as it was.
    m_registrations.reserve(m_registrations.size() + 1);
    m_keepers.reserve(m_keepers.size() + 1);
    std::vector<std::uint32_t> nameTable;
    if (!isOptionsConstructor) {
        m_commandIndex.reserve(m_commandIndex.size() + 1);
        // The size before the push is the position that the new registration will get below. The
        // entry goes in early because the table is built from the whole index, and it is taken out
        // again if that fails.
        m_commandIndex.push_back(CommandIndexEntry{NameKey(name), m_registrations.size()});
        try {
            nameTable = MakeNameTable(m_commandIndex);
        } catch (...) {
            m_commandIndex.pop_back();
            throw;
        }
    }
    // Both lists grow together, so one position serves for the record and its keeper. The room
    // reserved above means that neither push has to allocate a larger buffer.
    m_registrations.push_back(std::move(registration));
    m_keepers.push_back(std::move(keeper));
    if (!isOptionsConstructor) {
        // The finished table replaces the old one only after the record it leads to is in place.
        m_nameTable = std::move(nameTable);
    }
}

const std::string& OrbStrongModule::GetName() const {
    return m_name;
}
const std::wstring& OrbStrongModule::GetDescription() const {
    return m_description;
}
const std::string& OrbStrongModule::GetShortName() const {
    return m_shortName;
}

std::wstring OrbStrongModule::GetExtraDescription() const {
    return m_extraDescription != nullptr ? m_extraDescription() : std::wstring();
}

const std::vector<CommandRegistration>& OrbStrongModule::GetRegistrations() const {
    return m_registrations;
}

// Finds plain commands only, since options constructors have no index entry. The pointer leads
// into the list of registrations, so a later Register may leave it dangling.
const CommandRegistration* OrbStrongModule::FindCommand(const std::string& name) const {
    const std::size_t index = IndexOf(name);
    return index < m_registrations.size() ? &m_registrations[index] : nullptr;
}

// Every call by name starts here. A script usually calls one command many times over, so the
// keeper found last is tried first.
CommandKeeper* OrbStrongModule::FindKeeper(const std::string& name) const {
    const std::pair<std::size_t, std::uint64_t> key = NameKey(name);
    // The pointer is only a hint: the keeper checks the name and key again, and an outdated hint
    // costs just a probe of the table. A later Register does not move the keeper itself, only the
    // pointer that owns it.
    CommandKeeper* last = m_lastFound.load(std::memory_order_relaxed);
    if (last != nullptr && last->HasName(name, key)) {
        return last;
    }
    const std::size_t index = IndexOf(name, key);
    // IndexOf reports an unknown name as the number of registrations, which is also the number of
    // keepers.
    if (index >= m_keepers.size()) {
        return nullptr;
    }
    m_lastFound.store(m_keepers[index].get(), std::memory_order_relaxed);
    return m_keepers[index].get();
}

std::size_t OrbStrongModule::IndexOf(const std::string& name) const {
    return IndexOf(name, NameKey(name));
}

// The plain registrations' names are kept apart from their large records, each with a key that
// passes over most other names without a comparison.
std::size_t OrbStrongModule::IndexOf(const std::string& name,
                                     std::pair<std::size_t, std::uint64_t> key) const {
    // The table is empty until the first plain command is registered. Going on would make the mask
    // wrap round and read a place that does not exist.
    if (m_nameTable.empty()) {
        return m_registrations.size();
    }
    const std::size_t mask = m_nameTable.size() - 1;
    // The table's size is a power of two, so its trailing zeros give back the bits it was built
    // with: 16 places give 4.
    const auto bits = static_cast<unsigned>(std::countr_zero(m_nameTable.size()));
    // Follows the same path as the insertion did, so the first empty place proves that the name is
    // absent.
    for (std::size_t place = FirstPlace(key, bits); m_nameTable[place] != 0;
         place = (place + 1) & mask) {
        const CommandIndexEntry& entry = m_commandIndex[m_nameTable[place] - 1];
        if (entry.key == key && SameName(m_registrations[entry.index].declaration.name, name)) {
            return entry.index;
        }
    }
    return m_registrations.size();
}

// The short name wins over the full one: name "viewer", short name "vw" and command "open" give
// "vw.open", or "viewer.open" if the short name is empty.
std::string OrbStrongModule::QualifiedName(const std::string& commandName) const {
    return (m_shortName.empty() ? m_name : m_shortName) + "." + commandName;
}
