// A script command module: a named list of registrations, each a copy of a prototype's
// declaration and the function that makes command objects. The module also keeps, per
// registration, what calls need (CommandRunner.h): the command object calls take in turn, and
// the slots of its inputs; the kept objects are destroyed with the module.
#pragma once

#include <orbcommands/CommandBase.h>
#include <orbcommands/OrbCommandsExport.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using CommandCreator = std::shared_ptr<CommandBase> (*)();

class CommandKeeper;

// A property as a registration keeps it: plain data, no tie to the prototype.
struct ORBCOMMANDS_API PropertyDeclaration {
    std::string name;
    std::wstring description;
    std::wstring detailedDescription;
    PropertyBase::InOutType direction;
    PropertyBase::ArgRequirement requirement;
    std::string typeName; // the tag's GetTypeName()
    bool primitive;       // the tag's IsESPrimitive()
};

struct ORBCOMMANDS_API CommandDeclaration {
    std::string name;
    std::wstring description;
    std::vector<PropertyDeclaration> properties; // input properties, in declaration order
    bool hasReturnValue = false;
    PropertyDeclaration returnValue{};
    std::vector<std::string> argumentNames; // argument order
    bool containsOptionalProperties = false;
};

struct ORBCOMMANDS_API CommandRegistration {
    CommandDeclaration declaration;
    bool isOptionsConstructor = false; // made from a CommandOptionsConstructor prototype
    CommandCreator create = nullptr;
};

class ORBCOMMANDS_API OrbStrongModule {
public:
    using InitFunction = void (*)(OrbStrongModule&);
    using DescriptionFunction = std::wstring (*)();

    OrbStrongModule(const std::string& name, const std::wstring& description,
                    const std::string& shortName, InitFunction init,
                    DescriptionFunction extraDescription);
    OrbStrongModule(const OrbStrongModule&) = delete;
    OrbStrongModule& operator=(const OrbStrongModule&) = delete;
    virtual ~OrbStrongModule();

    // Calls the initialisation function, which makes the registrations (none when it is null).
    void Initialize();
    // Copies the prototype's declaration during the call; keeps no reference to the prototype.
    // Throws std::invalid_argument for a null creation function and std::logic_error for a
    // prototype without name or a second registration of the same kind under one name.
    void Register(const CommandBase& prototype, CommandCreator create);

    const std::string& GetName() const;
    const std::wstring& GetDescription() const;
    const std::string& GetShortName() const;
    // The extra description function's text; empty when the module was given none.
    std::wstring GetExtraDescription() const;
    // Every registration, in the order made.
    const std::vector<CommandRegistration>& GetRegistrations() const;
    // The plain (not options-constructor) registration of that command name, or null.
    const CommandRegistration* FindCommand(const std::string& name) const;
    // What the command runner keeps for that plain registration, or null (CommandRunner.h).
    CommandKeeper* FindKeeper(const std::string& name) const;

    // "<short name>.<command>" (the module's name when it has no short name), as messages name
    // a command.
    std::string QualifiedName(const std::string& commandName) const;

private:
    friend class RunByName; // tries m_lastFound itself (CommandRunner.cpp)

    std::size_t IndexOf(const std::string& name) const; // size() when there is none
    // The same for a name with that key (see m_commandIndex).
    std::size_t IndexOf(const std::string& name, std::pair<std::size_t, std::uint64_t> key) const;

    std::string m_name;
    std::wstring m_description;
    std::string m_shortName;
    InitFunction m_init;
    DescriptionFunction m_extraDescription;
    std::vector<CommandRegistration> m_registrations;
    struct CommandIndexEntry {
        std::pair<std::size_t, std::uint64_t> key; // the name's length and first bytes (or all)
        std::size_t index;                         // into m_registrations
    };
    std::vector<CommandIndexEntry> m_commandIndex; // the plain registrations
    // An open-addressed table over m_commandIndex, at most half full: each place holds an
    // entry's position plus one, or 0 when empty. A name is found in one or two probes.
    std::vector<std::uint32_t> m_nameTable;
    // One per registration, in the same order; declared last so that the kept command objects
    // go first when the module is destroyed.
    std::vector<std::unique_ptr<CommandKeeper>> m_keepers;
    // The keeper FindKeeper found last, or null. Only a hint, checked against the name each
    // time, so threads may overwrite each other's.
    mutable std::atomic<CommandKeeper*> m_lastFound{nullptr};
};

// Wraps a command that has optional properties and shares its ownership. Its declaration is
// the wrapped command's; running it runs the wrapped command.
class ORBCOMMANDS_API CommandOptionsConstructor : public CommandBase {
public:
    explicit CommandOptionsConstructor(const std::shared_ptr<CommandBase>& command);
    ~CommandOptionsConstructor() override;
    bool IsAConstructor() const override;
    std::shared_ptr<WeakValue> GetWeakReturnValue() override;
    void RunImpl() override;
    std::string GetCommandName() const override;
    std::uint64_t SizeOfImpl() const override;
    const std::shared_ptr<CommandBase>& GetCommand() const;

private:
    std::shared_ptr<CommandBase> m_command;
};
