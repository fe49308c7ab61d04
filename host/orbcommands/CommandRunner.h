// Running a command by module and command name: the one path every script engine uses, and a
// typed path over the properties' handle accessors for C++ callers.
#pragma once

#include <orbcommands/CommandBase.h>
#include <orbcommands/OrbCommandsExport.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbcommands/WeakValue.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A call that does not fit the command's declaration. The message names the command, the
// argument and what was expected, e.g.
//   Hoops.SetLineWidth: argument "width" expects int, got text
class ORBCOMMANDS_API CommandCallError : public std::invalid_argument {
public:
    enum class Reason {
        UnknownCommand,    // no such command in the module
        MissingArgument,   // a required input was given no value
        UnknownArgument,   // a named value matches no input property
        TooManyArguments,  // more positional values than arguments
        DuplicateArgument, // a property given both by position and by name, or twice by name
        WrongKind,         // a value of another kind than the property's type
        OutOfRange         // an integer outside the property's range
    };
    CommandCallError(Reason reason, const std::string& message);
    Reason GetReason() const;

private:
    Reason m_reason;
};

struct ORBCOMMANDS_API CommandCall {
    std::vector<std::shared_ptr<const WeakValue>> positional;
    std::vector<std::pair<std::string, std::shared_ptr<const WeakValue>>> named;
};

// Makes a fresh command with the registration's creation function, sets the inputs through the
// properties' SetFrom, runs it and returns "returnValue" read through GetInto (null when the
// command declares no return value). Exceptions of the run pass through unchanged.
ORBCOMMANDS_API std::shared_ptr<WeakValue> RunCommandByName(const OrbStrongModule& module,
                                                            const std::string& commandName,
                                                            const CommandCall& call);

// The typed path: values go in and out through the properties' handle accessors.
class ORBCOMMANDS_API TypedCommand {
public:
    // Throws CommandCallError (UnknownCommand) when the module has no such command.
    TypedCommand(const OrbStrongModule& module, const std::string& commandName);

    void SetBool(const std::string& property, bool value);
    void SetInt(const std::string& property, int value);
    void SetWString(const std::string& property, const std::wstring& value);
    void SetIds(const std::string& property, const std::vector<std::uint64_t>& value);

    void Run();

    bool GetBool(const std::string& property = "returnValue") const;
    int GetInt(const std::string& property = "returnValue") const;
    std::wstring GetWString(const std::string& property = "returnValue") const;
    std::vector<std::uint64_t> GetIds(const std::string& property = "returnValue") const;

    const std::shared_ptr<CommandBase>& GetCommand() const;

private:
    std::string m_qualifiedName; // "<short name>.<command>", for messages
    std::shared_ptr<CommandBase> m_command;
};
