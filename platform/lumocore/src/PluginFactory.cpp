/*
 * Supplies the answers a plug-in gives when it sets nothing itself: no required plug-ins, an empty
 * describe, and a load that succeeds. The description set here goes into the same PluginInfo that
 * the plug-in manager reads for the name and description.
 */
#include <lumocore/PluginFactory.h>

namespace LumoCore {

void PluginInfo::setName(const std::string& name) {
    m_name = name;
}

const std::string& PluginInfo::getName() const {
    return m_name;
}

void PluginInfo::setDescription(const std::wstring& description) {
    m_description = description;
}

const std::wstring& PluginInfo::getDescription() const {
    return m_description;
}

AScriptModulePluginFactory::AScriptModulePluginFactory() = default;
AScriptModulePluginFactory::~AScriptModulePluginFactory() = default;

std::int64_t AScriptModulePluginFactory::queryValue() {
    return 0;
}

// The manager takes 0 as success and treats any other result as a failed load, so the flag and the
// result agree here.
std::int32_t AScriptModulePluginFactory::load(void* /*host*/) {
    loaded = true;
    return 0;
}

void AScriptModulePluginFactory::describe() {}

void AScriptModulePluginFactory::doPreLoad() {
    ++m_preLoads;
}

std::vector<std::wstring> AScriptModulePluginFactory::getRequiredPlugins() {
    return {};
}

void AScriptModulePluginFactory::createContextMenuItems() {}

const PluginInfo& AScriptModulePluginFactory::getPluginInfo() const {
    return pluginInfo;
}

bool AScriptModulePluginFactory::isLoaded() const {
    return loaded;
}

int AScriptModulePluginFactory::preLoadCount() const {
    return m_preLoads;
}

void AScriptModulePluginFactory::setDescription(const std::wstring& description) {
    pluginInfo.setDescription(description);
}

} // namespace LumoCore
