/*
 * Connects the plug-in to the host: the constructor fills in the plug-in's name, and load() builds
 * the command module and registers it with the script engine of the session's shell. The inherited
 * loaded flag makes repeated loads harmless.
 */
#include "plugin/LumoHoopsScriptCommandsPluginFactory.h"

#include "plugin/HoopsScriptStrongCommands.h"
#include "plugin/PluginEntryPoints.h"

#include <lumocore/AScriptEngine.h>
#include <lumocore/OrbServiceSet.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <orbcommands/OrbStrongModule.h>

#include <memory>

namespace Lumo::HOOPS {

// Taking the name from GetScriptPluginName keeps the plug-in info and the exported name identical.
LumoHoopsScriptCommandsPluginFactory::LumoHoopsScriptCommandsPluginFactory() {
    pluginInfo.setName(std::string(GetScriptPluginName()));
    loaded = false;
}

LumoHoopsScriptCommandsPluginFactory::~LumoHoopsScriptCommandsPluginFactory() = default;

std::int64_t LumoHoopsScriptCommandsPluginFactory::queryValue() {
    return 0;
}

std::int32_t LumoHoopsScriptCommandsPluginFactory::load(void* /*host*/) {
    if (loaded) {
        return 0;
    }
    std::shared_ptr<OrbStrongModule> module = CreateAndInitHoopsScriptStrongCommands();

    LumoCore::AScriptEngine* engine =
        LumoCore::SessionMgr::Instance().GetShell()->GetScriptEngine();
    engine->RegisterModule(module,
                           &OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection);
    // Set only after registration, so a load that throws leaves the factory unloaded and can be
    // tried again.
    loaded = true;
    // The engine keeps its own reference to the module.
    module.reset();
    return 0;
}

void LumoHoopsScriptCommandsPluginFactory::describe() {
    setDescription(std::wstring(L"HOOPS scripting module"));
}

std::vector<std::wstring> LumoHoopsScriptCommandsPluginFactory::getRequiredPlugins() {
    return std::vector<std::wstring>{std::wstring(L"OrbScripting")};
}

} // namespace Lumo::HOOPS
