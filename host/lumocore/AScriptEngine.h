// The script engine: keeps the modules handed to it and offers their commands to scripts.
#pragma once

#include <lumocore/LumoCoreExport.h>
#include <lumocore/OrbServiceSet.h>

#include <memory>
#include <string>
#include <vector>

class OrbStrongModule;

namespace LumoCore {

class LUMOCORE_API AScriptEngine {
public:
    using ServiceSetFunction = OrbServiceSetCollectionBase* (*)();

    struct ModuleEntry {
        std::shared_ptr<OrbStrongModule> module;
        ServiceSetFunction services = nullptr;
    };

    AScriptEngine();
    virtual ~AScriptEngine();

    // Keeps a share of the module and offers its commands (OnModuleRegistered). A null module
    // is refused with std::invalid_argument; when offering fails, the module is not kept and
    // the exception passes on.
    virtual void RegisterModule(std::shared_ptr<OrbStrongModule> module,
                                ServiceSetFunction services);

    const std::vector<ModuleEntry>& GetModules() const;
    // The module registered last under that short name, or null.
    const OrbStrongModule* FindModule(const std::string& shortName) const;

protected:
    // Lets an engine make the module's commands callable from its scripts.
    virtual void OnModuleRegistered(const ModuleEntry& entry);

private:
    std::vector<ModuleEntry> m_modules;
};

} // namespace LumoCore
