// The Python side of a command module: one module object per registered module, named after
// its short name, with one callable attribute per command. A call converts the Python values
// to WeakValues, runs the command by name and converts "returnValue" back.
#pragma once

#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace LumoScript {

class BoundCommand {
public:
    BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                 const CommandRegistration& registration);

    // Runs the command. A call that does not fit the declaration raises TypeError
    // (OverflowError for an integer out of range); a failed run raises the command's exception
    // as pybind11 maps it, with the command's message.
    pybind11::object Call(const pybind11::args& args, const pybind11::kwargs& kwargs) const;

    const std::string& GetName() const { return m_declaration.name; }
    // "<short name>.<command>", as messages name it.
    const std::string& GetQualifiedName() const { return m_qualifiedName; }
    const CommandDeclaration& GetDeclaration() const { return m_declaration; }
    // The help text, from the declaration.
    std::wstring HelpText() const;
    // inspect.Signature of the call, or None when a property name is no Python identifier.
    pybind11::object Signature() const;
    std::string Repr() const;

private:
    const PropertyDeclaration* FindInput(const std::string& name) const;

    std::shared_ptr<const OrbStrongModule> m_module;
    CommandDeclaration m_declaration;
    std::string m_qualifiedName;
};

// Defines lumo.Command; called once by the lumo module's initialisation.
void DefineCommandType(pybind11::module_& lumo);

// A module object (types.ModuleType named after the short name) holding the module's commands.
pybind11::object MakeModuleObject(const std::shared_ptr<const OrbStrongModule>& module);

} // namespace LumoScript
