// The plug-in factory the host takes from RegisterPlugin: it describes the plug-in and, on the
// first load, builds the command module and hands it to the script engine.
#pragma once

#include <lumocore/PluginFactory.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Lumo::HOOPS {

class LumoHoopsScriptCommandsPluginFactory : public LumoCore::AScriptModulePluginFactory {
public:
    LumoHoopsScriptCommandsPluginFactory();
    ~LumoHoopsScriptCommandsPluginFactory() override;

    std::int64_t queryValue() override;
    // Builds the module and hands it to the script engine once; later calls do nothing.
    std::int32_t load(void* host) override;
    void describe() override;
    std::vector<std::wstring> getRequiredPlugins() override;
};

} // namespace Lumo::HOOPS
