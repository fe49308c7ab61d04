/*
 * Implements strongly typed properties as a handle over an implementation object. The handle
 * refuses a null implementation and passes its questions on to it; name and description are kept
 * in the common implementation base, while the type name comes from the derived class. The options
 * implementation describes a property without giving access to a value.
 */
#include <orbcommands/StrongTypeProperty.h>

#include <stdexcept>

namespace OrbCommandsNamespace {

StrongTypePropertyImplBase::StrongTypePropertyImplBase(const std::string& name,
                                                       const std::wstring& description)
    : m_name(name), m_description(description) {}

StrongTypePropertyImplBase::~StrongTypePropertyImplBase() = default;

const std::string& StrongTypePropertyImplBase::GetName() const {
    return m_name;
}
const std::wstring& StrongTypePropertyImplBase::GetDescription() const {
    return m_description;
}

StrongTypeOptionsPropertyImpl::StrongTypeOptionsPropertyImpl(const std::string& name,
                                                             const std::wstring& description)
    : StrongTypePropertyImplBase(name, description) {}

StrongTypeOptionsPropertyImpl::~StrongTypeOptionsPropertyImpl() = default;

// The record has no accessors, so it can neither write nor read a command's member.
bool StrongTypeOptionsPropertyImpl::SetFromImpl(std::shared_ptr<CommandBase>&, const WeakValue&) {
    // Reports failure whatever the command and the value are, and leaves both untouched.
    return false;
}
void StrongTypeOptionsPropertyImpl::GetIntoImpl(const std::shared_ptr<CommandBase>&,
                                                std::shared_ptr<WeakValue>& out) const {
    // Clears the result, so that a caller who reuses the pointer does not take an earlier value
    // for this property's.
    out.reset();
}
void (*StrongTypeOptionsPropertyImpl::GetGetterFunctionPointerImpl() const)() {
    // There is no getter to point to, so a caller must test for null before using the result.
    return nullptr;
}
void (*StrongTypeOptionsPropertyImpl::GetSetterFunctionPointerImpl() const)() {
    return nullptr;
}
std::string StrongTypeOptionsPropertyImpl::GetTypeNameImpl() const {
    return "options";
}

// Null is refused here because the getters below go through the pointer without a test of their
// own.
StrongTypePropertyBase::StrongTypePropertyBase(StrongTypePropertyImplBase* impl) : m_impl(impl) {
    if (!m_impl) {
        throw std::invalid_argument("StrongTypePropertyBase: null implementation");
    }
}
StrongTypePropertyBase::StrongTypePropertyBase(const StrongTypePropertyBase& other) = default;
StrongTypePropertyBase&
StrongTypePropertyBase::operator=(const StrongTypePropertyBase& other) = default;
StrongTypePropertyBase::~StrongTypePropertyBase() = default;

const std::string& StrongTypePropertyBase::GetName() const {
    return m_impl->GetName();
}
const std::wstring& StrongTypePropertyBase::GetDescription() const {
    return m_impl->GetDescription();
}
// The answer depends on the implementation's class; for StrongTypeOptionsPropertyImpl it is
// "options".
std::string StrongTypePropertyBase::GetTypeName() const {
    return m_impl->GetTypeNameImpl();
}
// The pointer is only lent: the property keeps the ownership, and the caller must not delete it.
const StrongTypePropertyImplBase* StrongTypePropertyBase::GetImpl() const {
    return m_impl.get();
}

} // namespace OrbCommandsNamespace
