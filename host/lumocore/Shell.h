#pragma once

#include <lumocore/LumoCoreExport.h>

#include <memory>

namespace LumoCore {

class AScriptEngine;

// The application shell; it knows the script engine. A host sets its own engine (not owned);
// until it does, or after it sets none, the shell's own plain engine serves, so a plug-in that
// loads always finds one.
class LUMOCORE_API Shell {
public:
    Shell();
    virtual ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    AScriptEngine* GetScriptEngine() const;
    // null goes back to the shell's own engine.
    void SetScriptEngine(AScriptEngine* engine);

private:
    std::unique_ptr<AScriptEngine> m_default;
    AScriptEngine* m_engine = nullptr;
};

} // namespace LumoCore
