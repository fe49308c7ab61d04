#pragma once

#include <lumocore/LumoCoreExport.h>

namespace LumoCore {

class AScriptEngine;

// The application shell; it knows the script engine (not owned).
class LUMOCORE_API Shell {
public:
    Shell();
    virtual ~Shell();
    AScriptEngine* GetScriptEngine() const;
    void SetScriptEngine(AScriptEngine* engine);

private:
    AScriptEngine* m_engine = nullptr;
};

} // namespace LumoCore
