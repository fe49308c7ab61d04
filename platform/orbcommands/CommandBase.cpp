/*
 * Collects what a command declares about itself: name, description, properties, return value and
 * the order of its arguments. Declaration mistakes throw std::logic_error at once.
 * RegisterCommandInfo has to come first for later messages to carry the command's name, and the
 * properties have to be registered before the argument list that names them. Lookups by name run
 * over the registered properties alone; the return value is held apart from them.
 */
#include <orbcommands/CommandBase.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

ReflectionInfo::ReflectionInfo() = default;
// Copying copies the shared pointers, so both objects refer to the same property implementations.
ReflectionInfo::ReflectionInfo(const ReflectionInfo&) = default;
ReflectionInfo& ReflectionInfo::operator=(const ReflectionInfo&) = default;
ReflectionInfo::~ReflectionInfo() = default;

// A second call replaces the return value declared before.
void ReflectionInfo::RegisterReturnValue(const PropertyBase& property) {
    if (!property.m_impl) {
        throw std::logic_error("return value declared without implementation");
    }
    m_returnValue = property.m_impl;
}

// The return value counts too, so the result can be true though every input is required.
bool ReflectionInfo::ContainsOptionalProperties() const {
    const auto optional = [](const std::shared_ptr<PropertyImplBase>& p) {
        return p->GetRequirement() == PropertyBase::OptionalArg;
    };
    return std::any_of(m_properties.begin(), m_properties.end(), optional) ||
           (m_returnValue && optional(m_returnValue));
}

const std::vector<std::shared_ptr<PropertyImplBase>>& ReflectionInfo::GetProperties() const {
    return m_properties;
}

const std::shared_ptr<PropertyImplBase>& ReflectionInfo::GetReturnValue() const {
    return m_returnValue;
}

// Makes no check of its own: Register has already refused a null implementation, which
// FindProperty would dereference, and a repeated name.
void ReflectionInfo::AddProperty(const PropertyBase& property) {
    m_properties.push_back(property.m_impl);
}

ArgumentList::ArgumentList() = default;
ArgumentList::~ArgumentList() = default;
void ArgumentList::AddArgument(const std::string& name) {
    m_names.push_back(name);
}
const std::vector<std::string>& ArgumentList::GetArguments() const {
    return m_names;
}

const PropertyBase::InOutType CommandBase::In = PropertyBase::InArg;
const PropertyBase::InOutType CommandBase::Out = PropertyBase::OutArg;
const PropertyBase::ArgRequirement CommandBase::Required = PropertyBase::RequiredArg;
const PropertyBase::ArgRequirement CommandBase::Optional = PropertyBase::OptionalArg;
const std::wstring CommandBase::EMPTY_DETAILED_DESCRIPTION;

CommandBase::CommandBase() = default;
CommandBase::CommandBase(const CommandBase& other) = default;
CommandBase& CommandBase::operator=(const CommandBase& other) = default;
CommandBase::~CommandBase() = default;

bool CommandBase::IsAConstructor() const {
    return false;
}

// Null when no return value was declared; otherwise the result is what the property's GetInto puts
// into out.
std::shared_ptr<WeakValue> CommandBase::GetWeakReturnValue() {
    const std::shared_ptr<PropertyImplBase>& returnValue = m_reflection.GetReturnValue();
    if (!returnValue) {
        return nullptr;
    }
    std::shared_ptr<WeakValue> out;
    returnValue->GetInto(out);
    return out;
}

std::string CommandBase::GetCommandName() const {
    return m_name;
}

std::string CommandBase::GetName() const {
    return m_name;
}
const std::wstring& CommandBase::GetDescription() const {
    return m_description;
}
ReflectionInfo& CommandBase::GetReflectionInfo() {
    return m_reflection;
}
const ReflectionInfo& CommandBase::GetReflectionInfo() const {
    return m_reflection;
}
const std::vector<std::string>& CommandBase::GetArgumentNames() const {
    return m_argumentNames;
}

const std::shared_ptr<PropertyImplBase>& CommandBase::FindProperty(const std::string& name) const {
    // A static null pointer lets the function return a reference even when nothing matches;
    // callers test it for null.
    static const std::shared_ptr<PropertyImplBase> none;
    for (const std::shared_ptr<PropertyImplBase>& property : m_reflection.GetProperties()) {
        if (property->GetName() == name) {
            return property;
        }
    }
    return none;
}

void CommandBase::RegisterCommandInfo(const std::string& name, const std::wstring& description) {
    if (name.empty()) {
        throw std::logic_error("command declared without a name");
    }
    m_name = name;
    m_description = description;
}

// All names are checked before anything is stored, so a refused list leaves both the list and the
// command as they were. On success the names are moved out of the list, and the callback runs
// last, when GetArgumentNames already gives them.
void CommandBase::RegisterArgList(ArgumentList& list, void (*callback)(CommandBase*)) {
    const std::vector<std::string>& names = list.GetArguments();
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (!FindProperty(*it)) {
            throw std::logic_error("command \"" + m_name + "\": argument \"" + *it +
                                   "\" names no input property");
        }
        // Searches only the names before this one: with a, b, a the third finds the first and is
        // refused.
        if (std::find(names.begin(), it, *it) != it) {
            throw std::logic_error("command \"" + m_name + "\": argument \"" + *it +
                                   "\" listed twice");
        }
    }
    m_argumentNames = std::move(list.m_names);
    if (callback != nullptr) {
        callback(this);
    }
}

void CommandBase::Register(const PropertyBase& property) {
    if (!property.m_impl) {
        throw std::logic_error("command \"" + m_name +
                               "\": property declared without implementation");
    }
    if (FindProperty(property.m_impl->GetName())) {
        throw std::logic_error("command \"" + m_name + "\": property \"" +
                               property.m_impl->GetName() + "\" declared twice");
    }
    m_reflection.AddProperty(property);
}
