#include <orbcommands/CommandRunner.h>

#include <orbcommands/StrongTypes.h>

#include <optional>

using OrbCommandsNamespace::StrongTypeBase;
using Reason = CommandCallError::Reason;

CommandCallError::CommandCallError(Reason reason, const std::string& message)
    : std::invalid_argument(message), m_reason(reason) {}

CommandCallError::Reason CommandCallError::GetReason() const {
    return m_reason;
}

namespace {

const char* const kReturnValueName = "returnValue";

// "<short name>.<command>", the way scripts spell the command.
std::string QualifiedName(const OrbStrongModule& module, const std::string& commandName) {
    const std::string& prefix =
        module.GetShortName().empty() ? module.GetName() : module.GetShortName();
    return prefix + "." + commandName;
}

// A name as messages show it: in double quotes, with quotes, backslashes and control bytes
// escaped, so that a name from a script (which may hold a NUL) is shown whole.
std::string Quoted(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0xF];
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::shared_ptr<CommandBase> MakeCommand(const OrbStrongModule& module,
                                         const std::string& commandName,
                                         const std::string& qualified) {
    const CommandRegistration* registration = module.FindCommand(commandName);
    if (registration == nullptr) {
        throw CommandCallError(Reason::UnknownCommand, qualified + ": no such command");
    }
    std::shared_ptr<CommandBase> command = registration->create();
    if (!command) {
        throw std::logic_error(qualified + ": the creation function made no command");
    }
    return command;
}

CommandCallError UnknownArgument(const CommandBase& command, const std::string& qualified,
                                 const std::string& name) {
    std::string known;
    for (const std::shared_ptr<PropertyImplBase>& property :
         command.GetReflectionInfo().GetProperties()) {
        known += (known.empty() ? "" : ", ") + property->GetName();
    }
    return CommandCallError(
        Reason::UnknownArgument,
        qualified + ": unknown argument " + Quoted(name) +
            (known.empty() ? " (takes no arguments)" : " (arguments: " + known + ")"));
}

std::string CountOf(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

bool IsIntProperty(const PropertyImplBase& property) {
    return &property.GetStrongType() == &OrbCommandsNamespace::IntType::GetInstance();
}

// Sets one input from a script value; a value the property refuses is the caller's error.
void SetInput(PropertyImplBase& property, const std::shared_ptr<const WeakValue>& value,
              const std::string& qualified) {
    if (value && property.CanSetFrom(value) && property.SetFrom(value)) {
        return;
    }
    const std::string head = qualified + ": argument " + Quoted(property.GetName()) + " expects " +
                             property.GetStrongType().GetTypeName() + ", ";
    if (value && value->AsInteger() != nullptr && IsIntProperty(property)) {
        throw CommandCallError(Reason::OutOfRange,
                               head + std::to_string(*value->AsInteger()) + " is out of range");
    }
    const WeakValue::Kind kind = value ? value->GetKind() : WeakValue::Kind::Empty;
    throw CommandCallError(Reason::WrongKind, head + "got " + WeakValue::KindName(kind));
}

} // namespace

std::shared_ptr<WeakValue> RunCommandByName(const OrbStrongModule& module,
                                            const std::string& commandName,
                                            const CommandCall& call) {
    const std::string qualified = QualifiedName(module, commandName);
    std::shared_ptr<CommandBase> command = MakeCommand(module, commandName, qualified);

    // The fresh command's own declaration: its properties act on this object.
    const std::vector<std::shared_ptr<PropertyImplBase>>& properties =
        command->GetReflectionInfo().GetProperties();
    const std::vector<std::string>& argumentNames = command->GetArgumentNames();
    const auto indexOf = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < properties.size(); ++i) {
            if (properties[i]->GetName() == name) {
                return i;
            }
        }
        return std::nullopt;
    };

    if (call.positional.size() > argumentNames.size()) {
        throw CommandCallError(Reason::TooManyArguments,
                               qualified + ": takes " + CountOf(argumentNames.size(), "argument") +
                                   ", " + std::to_string(call.positional.size()) + " given");
    }
    std::vector<bool> given(properties.size(), false);
    std::vector<std::shared_ptr<const WeakValue>> values(properties.size());
    for (std::size_t i = 0; i < call.positional.size(); ++i) {
        const std::optional<std::size_t> index = indexOf(argumentNames[i]);
        if (!index) {
            throw std::logic_error(qualified + ": argument " + Quoted(argumentNames[i]) +
                                   " names no input property");
        }
        given[*index] = true;
        values[*index] = call.positional[i];
    }
    for (const auto& [name, value] : call.named) {
        const std::optional<std::size_t> index = indexOf(name);
        if (!index) {
            throw UnknownArgument(*command, qualified, name);
        }
        if (given[*index]) {
            throw CommandCallError(Reason::DuplicateArgument,
                                   qualified + ": argument " + Quoted(name) + " given twice");
        }
        given[*index] = true;
        values[*index] = value;
    }
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (!given[i] && properties[i]->GetRequirement() == PropertyBase::RequiredArg) {
            throw CommandCallError(Reason::MissingArgument,
                                   qualified + ": missing required argument " +
                                       Quoted(properties[i]->GetName()) + " (" +
                                       properties[i]->GetStrongType().GetTypeName() + ")");
        }
    }
    // Optional inputs that were not given keep the value the command gave them.
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (given[i]) {
            SetInput(*properties[i], values[i], qualified);
        }
    }

    command->Run();

    const std::shared_ptr<PropertyImplBase>& returnValue =
        command->GetReflectionInfo().GetReturnValue();
    if (!returnValue) {
        return nullptr;
    }
    std::shared_ptr<WeakValue> result;
    returnValue->GetInto(result);
    return result;
}

namespace {

template <class T> struct TypedAccess;
template <> struct TypedAccess<bool> {
    using Tag = OrbCommandsNamespace::BoolType;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::Bool;
};
template <> struct TypedAccess<int> {
    using Tag = OrbCommandsNamespace::IntType;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::Integer;
};
template <> struct TypedAccess<std::wstring> {
    using Tag = OrbCommandsNamespace::WStringType;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::WText;
};
template <> struct TypedAccess<std::vector<std::uint64_t>> {
    using Tag = OrbCommandsNamespace::VectorOfUIntPtrType;
    static constexpr WeakValue::Kind kind = WeakValue::Kind::IdList;
};

template <class T> bool HasType(const PropertyImplBase& property) {
    return &property.GetStrongType() == &TypedAccess<T>::Tag::GetInstance();
}

template <class T>
void SetTyped(std::shared_ptr<CommandBase>& command, const std::string& qualified,
              const std::string& name, const T& value) {
    const std::shared_ptr<PropertyImplBase> property = command->FindProperty(name);
    if (!property) {
        throw UnknownArgument(*command, qualified, name);
    }
    if (!HasType<T>(*property)) {
        throw CommandCallError(Reason::WrongKind,
                               qualified + ": argument " + Quoted(name) + " expects " +
                                   property->GetStrongType().GetTypeName() + ", got " +
                                   WeakValue::KindName(TypedAccess<T>::kind));
    }
    void (*const setter)() = property->GetSetterFunctionPointer();
    if (setter == nullptr) {
        throw std::logic_error(qualified + ": property " + Quoted(name) + " has no handle setter");
    }
    if (property->IsPrimitive()) {
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, T)>(setter)(&command, value);
    } else {
        reinterpret_cast<void (*)(std::shared_ptr<CommandBase>*, const T&)>(setter)(&command,
                                                                                    value);
    }
}

template <class T>
T GetTyped(const std::shared_ptr<CommandBase>& command, const std::string& qualified,
           const std::string& name) {
    std::shared_ptr<PropertyImplBase> property;
    if (name == kReturnValueName) {
        property = command->GetReflectionInfo().GetReturnValue();
        if (!property) {
            throw CommandCallError(Reason::UnknownArgument,
                                   qualified + ": declares no return value");
        }
    } else {
        property = command->FindProperty(name);
        if (!property) {
            throw UnknownArgument(*command, qualified, name);
        }
    }
    if (!HasType<T>(*property)) {
        throw CommandCallError(Reason::WrongKind, qualified + ": " + Quoted(name) + " is " +
                                                      property->GetStrongType().GetTypeName() +
                                                      ", not " +
                                                      WeakValue::KindName(TypedAccess<T>::kind));
    }
    void (*const getter)() = property->GetGetterFunctionPointer();
    if (getter == nullptr) {
        throw std::logic_error(qualified + ": property " + Quoted(name) + " has no handle getter");
    }
    if (property->IsPrimitive()) {
        return reinterpret_cast<T (*)(const std::shared_ptr<CommandBase>*)>(getter)(&command);
    }
    // A non-primitive getter hands over a new object.
    const std::unique_ptr<T> owned(
        reinterpret_cast<T* (*)(const std::shared_ptr<CommandBase>*)>(getter)(&command));
    if (!owned) {
        throw std::logic_error(qualified + ": the handle getter of " + Quoted(name) +
                               " returned nothing");
    }
    return *owned;
}

} // namespace

TypedCommand::TypedCommand(const OrbStrongModule& module, const std::string& commandName)
    : m_qualifiedName(QualifiedName(module, commandName)),
      m_command(MakeCommand(module, commandName, m_qualifiedName)) {}

void TypedCommand::SetBool(const std::string& property, bool value) {
    SetTyped(m_command, m_qualifiedName, property, value);
}
void TypedCommand::SetInt(const std::string& property, int value) {
    SetTyped(m_command, m_qualifiedName, property, value);
}
void TypedCommand::SetWString(const std::string& property, const std::wstring& value) {
    SetTyped(m_command, m_qualifiedName, property, value);
}
void TypedCommand::SetIds(const std::string& property, const std::vector<std::uint64_t>& value) {
    SetTyped(m_command, m_qualifiedName, property, value);
}

void TypedCommand::Run() {
    m_command->Run();
}

bool TypedCommand::GetBool(const std::string& property) const {
    return GetTyped<bool>(m_command, m_qualifiedName, property);
}
int TypedCommand::GetInt(const std::string& property) const {
    return GetTyped<int>(m_command, m_qualifiedName, property);
}
std::wstring TypedCommand::GetWString(const std::string& property) const {
    return GetTyped<std::wstring>(m_command, m_qualifiedName, property);
}
std::vector<std::uint64_t> TypedCommand::GetIds(const std::string& property) const {
    return GetTyped<std::vector<std::uint64_t>>(m_command, m_qualifiedName, property);
}

const std::shared_ptr<CommandBase>& TypedCommand::GetCommand() const {
    return m_command;
}
