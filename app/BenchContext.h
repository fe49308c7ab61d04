// What the lumo module reaches while the bench runs: the session, the plug-ins and the engine.
#pragma once

#include "BenchSession.h"
#include "PythonScriptEngine.h"

#include <lumocore/PluginManager.h>

#include <cstddef>
#include <memory>
#include <vector>

class OrbStrongModule;

namespace LumoScript {

class BenchContext {
public:
    BenchContext(BenchSession& session, LumoCore::PluginManager& plugins,
                 PythonScriptEngine& engine);
    ~BenchContext();
    BenchContext(const BenchContext&) = delete;
    BenchContext& operator=(const BenchContext&) = delete;

    // The running bench; raises RuntimeError when there is none.
    static BenchContext& Current();

    // Loads a plug-in library and notes the modules it registered.
    void LoadPlugin(const std::string& path);
    // The modules registered while the plug-in at that index of GetPlugins() loaded.
    std::vector<std::shared_ptr<OrbStrongModule>> ModulesOf(std::size_t pluginIndex) const;

    BenchSession& session;
    LumoCore::PluginManager& plugins;
    PythonScriptEngine& engine;

private:
    struct PluginModules {
        std::size_t pluginIndex;
        std::size_t firstModule;
        std::size_t endModule;
    };
    std::vector<PluginModules> m_modulesByPlugin;
    BenchContext* m_previous;
};

} // namespace LumoScript
