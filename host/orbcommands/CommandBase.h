// CommandBase: the base of every script command. A command declares itself in its constructor
// (name, description, input properties, return value, argument order); the declaration is kept
// per object and can be read back through GetReflectionInfo and GetArgumentNames.
#pragma once

#include <orbcommands/OrbCommandsExport.h>
#include <orbcommands/Property.h>
#include <orbcommands/WeakValue.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ArgumentList;
// The plug-in side's declaring routines live in this class; it may use the protected and
// private declaration operations below.
class StrongCommandDeclarer;

class ORBCOMMANDS_API ReflectionInfo {
public:
    ReflectionInfo();
    ReflectionInfo(const ReflectionInfo&);
    ReflectionInfo& operator=(const ReflectionInfo&);
    ~ReflectionInfo();

    // Records the return value; a second call replaces the first. A handle without
    // implementation is refused with std::logic_error.
    void RegisterReturnValue(const PropertyBase& property);
    // True when any input property or the return value is declared optional.
    bool ContainsOptionalProperties() const;

    // Read-back of the declaration.
    const std::vector<std::shared_ptr<PropertyImplBase>>& GetProperties() const;
    const std::shared_ptr<PropertyImplBase>& GetReturnValue() const; // empty if none declared

private:
    friend class CommandBase;
    void AddProperty(const PropertyBase& property);

    std::vector<std::shared_ptr<PropertyImplBase>> m_properties;
    std::shared_ptr<PropertyImplBase> m_returnValue;
};

class ORBCOMMANDS_API ArgumentList {
public:
    ArgumentList();
    ~ArgumentList();
    void AddArgument(const std::string& name);
    const std::vector<std::string>& GetArguments() const;

private:
    friend class CommandBase; // takes the names over
    std::vector<std::string> m_names;
};

class ORBCOMMANDS_API CommandBase {
public:
    static const PropertyBase::InOutType In;
    static const PropertyBase::InOutType Out;
    static const PropertyBase::ArgRequirement Required;
    static const PropertyBase::ArgRequirement Optional;
    static const std::wstring EMPTY_DETAILED_DESCRIPTION;

    CommandBase();
    CommandBase(const CommandBase& other);
    CommandBase& operator=(const CommandBase& other);

    // Virtual operations in slot order.
    virtual ~CommandBase();
    // True only for a CommandOptionsConstructor.
    virtual bool IsAConstructor() const;
    // The current value of "returnValue", or null when the command declares none.
    virtual std::shared_ptr<WeakValue> GetWeakReturnValue();
    virtual void RunImpl() = 0;
    // The declared name.
    virtual std::string GetCommandName() const;
    // Size in bytes of the command's own class.
    virtual std::uint64_t SizeOfImpl() const = 0;

    // Runs the command (RunImpl). Inline: every call of every command passes here.
    void Run() { RunImpl(); }

    std::string GetName() const;
    const std::wstring& GetDescription() const;
    ReflectionInfo& GetReflectionInfo();
    const ReflectionInfo& GetReflectionInfo() const;
    // Names in the order script arguments fill the properties.
    const std::vector<std::string>& GetArgumentNames() const;
    // The input property of that name, or an empty pointer; the reference is valid while the
    // declaration is unchanged.
    const std::shared_ptr<PropertyImplBase>& FindProperty(const std::string& name) const;

protected:
    // A declaration error (empty name, a property without implementation or declared twice, an
    // argument that names no input property or comes twice) throws std::logic_error.
    void RegisterCommandInfo(const std::string& name, const std::wstring& description);
    // Takes the list's names (the list is left empty); a non-null callback is then called
    // with this command.
    void RegisterArgList(ArgumentList& list, void (*callback)(CommandBase*));

private:
    friend class StrongCommandDeclarer;
    // Records an input property.
    void Register(const PropertyBase& property);

    std::string m_name;
    std::wstring m_description;
    ReflectionInfo m_reflection;
    std::vector<std::string> m_argumentNames;
};
