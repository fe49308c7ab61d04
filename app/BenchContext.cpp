/*
 * Makes the latest BenchContext reachable without a reference, restoring the previous one on
 * destruction, so nested contexts must end in reverse order.
 */
#include "BenchContext.h"

#include <stdexcept>

namespace LumoScript {

namespace {
BenchContext* g_current = nullptr;
}

BenchContext::BenchContext(BenchSession& session_, LumoCore::PluginManager& plugins_,
                           PythonScriptEngine& engine_)
    : session(session_), plugins(plugins_), engine(engine_), m_previous(g_current) {
    g_current = this;
}

BenchContext::~BenchContext() {
    g_current = m_previous;
}

BenchContext& BenchContext::Current() {
    if (g_current == nullptr) {
        throw std::runtime_error("lumo: no bench session is running");
    }
    return *g_current;
}

void BenchContext::LoadPlugin(const std::string& path) {
    const std::size_t firstModule = engine.GetModules().size();
    plugins.Load(path);
    // Half-open range of engine indices: 4 modules before the load and 6 after it give this
    // plug-in modules 4 and 5. This relies on existing modules keeping their positions.
    m_modulesByPlugin.push_back(
        {plugins.GetPlugins().size() - 1, firstModule, engine.GetModules().size()});
}

std::vector<std::shared_ptr<OrbStrongModule>>
BenchContext::ModulesOf(std::size_t pluginIndex) const {
    std::vector<std::shared_ptr<OrbStrongModule>> modules;
    for (const PluginModules& entry : m_modulesByPlugin) {
        if (entry.pluginIndex != pluginIndex) {
            continue;
        }
        // An index without an entry yields an empty list.
        for (std::size_t i = entry.firstModule; i < entry.endModule; ++i) {
            modules.push_back(engine.GetModules()[i].module);
        }
    }
    return modules;
}

} // namespace LumoScript
