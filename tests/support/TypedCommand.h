// Calls of one command by property name, for tests and benchmarks: one CommandInvocation held
// for the object's life, so values set stay until it is destroyed. Products call commands
// through the slots of a PreparedCommand (orbcommands/CommandRunner.h).
#pragma once

#include <orbcommands/CommandRunner.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TypedCommand {
public:
    // Throws CommandCallError (UnknownCommand) when the module has no such command.
    TypedCommand(const OrbStrongModule& module, const std::string& commandName)
        : m_prepared(module, commandName), m_invocation(m_prepared) {}

    void SetBool(const std::string& property, bool value) {
        m_invocation.SetBool(SlotOf(property), value);
    }
    void SetInt(const std::string& property, int value) {
        m_invocation.SetInt(SlotOf(property), value);
    }
    void SetWString(const std::string& property, const std::wstring& value) {
        m_invocation.SetWString(SlotOf(property), value);
    }
    void SetIds(const std::string& property, const std::vector<std::uint64_t>& value) {
        m_invocation.SetIds(SlotOf(property), value);
    }

    // A required input not set runs with the value the command was made with.
    void Run() { m_invocation.RunWithUnsetInputsAsMade(); }

    // "returnValue", or the input of that name.
    bool GetBool(const std::string& property = kReturnValue) const {
        return property == kReturnValue ? m_invocation.GetBool()
                                        : m_invocation.GetBoolInput(SlotOf(property));
    }
    int GetInt(const std::string& property = kReturnValue) const {
        return property == kReturnValue ? m_invocation.GetInt()
                                        : m_invocation.GetIntInput(SlotOf(property));
    }
    std::wstring GetWString(const std::string& property = kReturnValue) const {
        return property == kReturnValue ? m_invocation.GetWString()
                                        : m_invocation.GetWStringInput(SlotOf(property));
    }
    std::vector<std::uint64_t> GetIds(const std::string& property = kReturnValue) const {
        return property == kReturnValue ? m_invocation.GetIds()
                                        : m_invocation.GetIdsInput(SlotOf(property));
    }

    const std::shared_ptr<CommandBase>& GetCommand() const { return m_invocation.GetCommand(); }

private:
    static constexpr const char* kReturnValue = "returnValue";

    std::size_t SlotOf(const std::string& property) const {
        const std::size_t slot = m_prepared.FindSlot(property);
        if (slot == PreparedCommand::kNoSlot) {
            throw m_prepared.UnknownArgument(property);
        }
        return slot;
    }

    PreparedCommand m_prepared;
    CommandInvocation m_invocation;
};
