// The bench's script engine, the plug-in "OrbScripting": each module a plug-in hands to it
// becomes a Python module object named after the module's short name, bound as a global of
// __main__ (so scripts call Hoops.Version()) and importable by that name.
#pragma once

#include <lumocore/AScriptEngine.h>

namespace LumoScript {

class PythonScriptEngine : public LumoCore::AScriptEngine {
public:
    PythonScriptEngine();
    ~PythonScriptEngine() override;

protected:
    // Needs the interpreter running; throws std::logic_error otherwise.
    void OnModuleRegistered(const ModuleEntry& entry) override;
};

} // namespace LumoScript
