// One command of a module as the Python binding calls it: the mapping of a call's positional
// and keyword arguments to the command's input slots, worked out once when the module is bound,
// the conversion of each value by the converter of its kind, the run, and the conversion of
// "returnValue". The Python type that owns it is in CommandBinding.cpp.
#pragma once

#include <orbcommands/CommandBase.h>
#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbviz/Utils.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace LumoScript {

struct Conversion;

// An input property as the binding knows it, worked out once when the module is bound.
struct InputSlot {
    const CommandSlot* slot;             // the infrastructure's, in the PreparedCommand
    const PropertyDeclaration* property; // the declaration's, for help texts
    pybind11::str name;                  // interned, so keywords from a script match by identity
};

// One command of a module, bound: its declaration, its slots and the call.
class BoundCommand {
public:
    BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                 const CommandRegistration& registration);

    // Runs the command; returns a new reference. A call that does not fit the declaration
    // throws CommandCallError; a failed run passes the command's exception on.
    PyObject* Call(PyObject* const* args, std::size_t count, PyObject* keywords) const;

    const std::string& GetName() const { return m_declaration.name; }
    // "<short name>.<command>", as messages name it.
    const std::string& GetQualifiedName() const { return m_prepared.GetQualifiedName(); }
    // The help text, from the declaration.
    std::wstring HelpText() const;
    // inspect.Signature of the call, or None when a property name is no Python identifier.
    pybind11::object Signature() const;
    std::string Repr() const;

private:
    std::size_t FindSlot(PyObject* name) const;
    // Converts a value for the slot and hands it to the invocation; a value the slot's
    // converter refuses throws.
    void SetValue(CommandInvocation& invocation, std::size_t slot, PyObject* value) const;
    [[noreturn]] void ThrowRefused(const InputSlot& input, const Conversion& refusal) const;
    CommandCallError UnknownArgument(PyObject* name) const;
    void CheckShape(std::size_t count, PyObject* keywords) const;
    PyObject* Result(const CommandInvocation& invocation) const;
    PyObject* TextResult(std::wstring text) const;
    [[noreturn]] void RethrowForScript(const CommandInvocation& invocation) const;
    [[noreturn]] void RethrowNamingTheText(const OrbVizCore::TextPositionError& error,
                                           const CommandInvocation& invocation) const;

    std::shared_ptr<const OrbStrongModule> m_module; // keeps m_prepared valid
    PreparedCommand m_prepared;
    CommandDeclaration m_declaration;
    std::vector<InputSlot> m_inputs; // one per input property, in declaration order
    // What the call reads of m_prepared every time, kept here beside the slots.
    std::vector<std::size_t> m_positional; // the slot of each argument, in argument order
    bool m_hasResult = false;
    CommandValueType m_resultType = CommandValueType::Other;
    // The last text result and its str: a command that reports the same text again (a
    // version, an unchanged option list) returns the same str instead of building it anew.
    mutable std::wstring m_lastText;
    mutable pybind11::object m_lastStr;
};

} // namespace LumoScript
