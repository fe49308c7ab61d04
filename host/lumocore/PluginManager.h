// Loads plug-in libraries: opens the library, takes its factory from RegisterPlugin, calls
// describe, checks the required plug-ins, then doPreLoad and load.
#pragma once

#include <lumocore/LumoCoreExport.h>
#include <lumocore/PluginFactory.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace LumoCore {

// "cannot load plug-in '<path>': <reason>"
class LUMOCORE_API PluginLoadError : public std::runtime_error {
public:
    PluginLoadError(const std::string& path, const std::string& reason);
    const std::string& path() const;
    const std::string& reason() const;

private:
    std::string m_path;
    std::string m_reason;
};

struct LUMOCORE_API LoadedPlugin {
    std::string path; // empty for a plug-in built into the host
    std::string name;
    std::wstring description;
    std::vector<std::wstring> requiredPlugins;
    AScriptModulePluginFactory* factory = nullptr; // owned by the manager; null when built in
};

class LUMOCORE_API PluginManager {
public:
    PluginManager();
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Records a plug-in the host itself provides (the script engine is "OrbScripting").
    void AddBuiltinPlugin(const std::string& name, const std::wstring& description);
    // Loads the library at path. Throws PluginLoadError naming the file and the reason; the
    // manager is unchanged then (a refused factory is deleted; the library stays open). A
    // second plug-in of a name already present is refused. The reference is valid until the
    // next Load or AddBuiltinPlugin.
    const LoadedPlugin& Load(const std::string& path);
    const std::vector<LoadedPlugin>& GetPlugins() const;
    bool HasPlugin(const std::wstring& name) const;

private:
    std::vector<LoadedPlugin> m_plugins;
    std::vector<std::unique_ptr<AScriptModulePluginFactory>> m_factories;
    std::vector<void*> m_handles; // libraries stay open for the process's life
};

} // namespace LumoCore
