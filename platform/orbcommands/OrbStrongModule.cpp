#include <orbcommands/OrbStrongModule.h>

#include "CommandKeeper.h"

#include <orbcommands/StrongTypes.h>

#include <stdexcept>
#include <utility>

namespace {
PropertyDeclaration Describe(const PropertyImplBase& property) {
    const OrbCommandsNamespace::StrongTypeBase& type = property.GetStrongType();
    return PropertyDeclaration{
        property.GetName(),      property.GetDescription(), property.GetDetailedDescription(),
        property.GetInOutType(), property.GetRequirement(), type.GetTypeName(),
        type.IsESPrimitive()};
}
} // namespace

OrbStrongModule::OrbStrongModule(const std::string& name, const std::wstring& description,
                                 const std::string& shortName, InitFunction init,
                                 DescriptionFunction extraDescription)
    : m_name(name), m_description(description), m_shortName(shortName), m_init(init),
      m_extraDescription(extraDescription) {}

OrbStrongModule::~OrbStrongModule() = default;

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
    auto keeper = std::make_unique<CommandKeeper>(QualifiedName(name), prototype, create);
    // Room in both lists first, so that a failure leaves the module as it was.
    m_registrations.reserve(m_registrations.size() + 1);
    m_keepers.reserve(m_keepers.size() + 1);
    if (!isOptionsConstructor) {
        m_commandIndex.reserve(m_commandIndex.size() + 1);
        m_commandIndex.emplace_back(name, m_registrations.size());
    }
    m_registrations.push_back(std::move(registration));
    m_keepers.push_back(std::move(keeper));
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

const CommandRegistration* OrbStrongModule::FindCommand(const std::string& name) const {
    const std::size_t index = IndexOf(name);
    return index < m_registrations.size() ? &m_registrations[index] : nullptr;
}

CommandKeeper* OrbStrongModule::FindKeeper(const std::string& name) const {
    const std::size_t index = IndexOf(name);
    return index < m_keepers.size() ? m_keepers[index].get() : nullptr;
}

// Every call by name starts here, so the names are kept apart from the registrations' large
// records, and a name of another length or first byte is passed over without a comparison.
std::size_t OrbStrongModule::IndexOf(const std::string& name) const {
    for (const auto& [plainName, index] : m_commandIndex) {
        if (plainName.size() == name.size() && !name.empty() && plainName[0] == name[0] &&
            plainName == name) {
            return index;
        }
    }
    return m_registrations.size();
}

std::string OrbStrongModule::QualifiedName(const std::string& commandName) const {
    return (m_shortName.empty() ? m_name : m_shortName) + "." + commandName;
}
