#include <lumocore/AScriptEngine.h>
#include <orbcommands/OrbStrongModule.h>

#include <stdexcept>

namespace LumoCore {

AScriptEngine::AScriptEngine() = default;
AScriptEngine::~AScriptEngine() = default;

void AScriptEngine::RegisterModule(std::shared_ptr<OrbStrongModule> module,
                                   ServiceSetFunction services) {
    if (!module) {
        throw std::invalid_argument("AScriptEngine::RegisterModule: the module is null");
    }
    m_modules.push_back(ModuleEntry{std::move(module), services});
    // A module its scripts cannot reach is not kept: the failed registration changes nothing.
    try {
        OnModuleRegistered(m_modules.back());
    } catch (...) {
        m_modules.pop_back();
        throw;
    }
}

const std::vector<AScriptEngine::ModuleEntry>& AScriptEngine::GetModules() const {
    return m_modules;
}

const OrbStrongModule* AScriptEngine::FindModule(const std::string& shortName) const {
    // The latest registration under a short name is the one scripts reach.
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) {
        if (it->module->GetShortName() == shortName) {
            return it->module.get();
        }
    }
    return nullptr;
}

void AScriptEngine::OnModuleRegistered(const ModuleEntry& /*entry*/) {}

} // namespace LumoCore
