// The bench's script engine, the plug-in "OrbScripting": each module a plug-in hands to it
// becomes a Python module object named after the module's short name, bound as a global of
// __main__ and as a built-in name (so scripts call Hoops.Version(), also in the modules that
// multiprocessing runs a worker's code in) and importable by that name. An import finder of
// the engine gives these modules their __spec__, so importlib.util.find_spec and
// importlib.reload treat them as any other module.
#pragma once

#include <lumocore/AScriptEngine.h>
#include <lumocore/Shell.h>

#include <pybind11/pybind11.h>

#include <string>

namespace LumoScript {

class PythonScriptEngine : public LumoCore::AScriptEngine {
public:
    // Where the modules are bound besides sys.modules: also as globals of __main__
    // and built-in names (the bench), or not (a python3 that imported lumo keeps its own
    // namespaces).
    enum class Binding { Everywhere, PackageOnly };

    explicit PythonScriptEngine(Binding binding = Binding::Everywhere);
    ~PythonScriptEngine() override;

protected:
    // Needs the interpreter running; throws std::logic_error otherwise.
    void OnModuleRegistered(const ModuleEntry& entry) override;

private:
    const ModuleEntry* FindEntry(const std::string& shortName) const;
    // The engine's finder on sys.meta_path, put there when it is not (yet, or any more).
    pybind11::object Finder();

    Binding m_binding;
};

// Makes the engine the shell's for as long as it lives.
class ShellEngine {
public:
    explicit ShellEngine(LumoCore::AScriptEngine& engine);
    ~ShellEngine();
    ShellEngine(const ShellEngine&) = delete;
    ShellEngine& operator=(const ShellEngine&) = delete;

private:
    LumoCore::Shell& m_shell;
};

} // namespace LumoScript
