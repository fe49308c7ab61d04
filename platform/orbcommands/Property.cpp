/*
 * Implements a property as a handle that shares ownership of an implementation object. The
 * implementation holds the name, the texts, the direction and the requirement that its constructor
 * was given, and its getters answer from these.
 */
#include <orbcommands/Property.h>

#include <orbcommands/StrongTypeProperty.h>
#include <orbcommands/StrongTypes.h>

#include <utility>

PropertyBase::~PropertyBase() = default;

// Takes ownership of the raw pointer and starts a new count for it, so the object must not already
// belong to another owner.
PropertyBase::PropertyBase(PropertyImplBase* impl) : m_impl(impl) {}

PropertyBase::PropertyBase(std::shared_ptr<PropertyImplBase> impl) : m_impl(std::move(impl)) {}

// The caller becomes a co-owner, so the implementation can outlive the property it was taken from.
std::shared_ptr<PropertyImplBase> PropertyBase::GetImplsPtr(const PropertyBase& property) {
    return property.m_impl;
}

PropertyImplBase::PropertyImplBase(const std::string& name, const std::wstring& description,
                                   const std::wstring& detailedDescription,
                                   PropertyBase::InOutType direction,
                                   PropertyBase::ArgRequirement requirement)
    : m_name(name), m_description(description), m_detailedDescription(detailedDescription),
      m_direction(direction), m_requirement(requirement) {}

PropertyImplBase::~PropertyImplBase() = default;

const std::string& PropertyImplBase::GetName() const {
    return m_name;
}
const std::wstring& PropertyImplBase::GetDescription() const {
    return m_description;
}
const std::wstring& PropertyImplBase::GetDetailedDescription() const {
    return m_detailedDescription;
}
PropertyBase::InOutType PropertyImplBase::GetInOutType() const {
    return m_direction;
}
PropertyBase::ArgRequirement PropertyImplBase::GetRequirement() const {
    return m_requirement;
}
