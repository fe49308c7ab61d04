// The base of every script-module plug-in factory. A plug-in library exports RegisterPlugin,
// which returns a new factory; the plug-in manager calls describe, getRequiredPlugins,
// doPreLoad and load on it.
#pragma once

#include <lumocore/LumoCoreExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace LumoCore {

class PluginManager;

class LUMOCORE_API PluginInfo {
public:
    void setName(const std::string& name);
    const std::string& getName() const;
    void setDescription(const std::wstring& description);
    const std::wstring& getDescription() const;

private:
    std::string m_name;
    std::wstring m_description;
};

class LUMOCORE_API AScriptModulePluginFactory {
public:
    // Virtual operations in slot order (doPreLoad and createContextMenuItems are protected).
    virtual ~AScriptModulePluginFactory();
    virtual std::int64_t queryValue();
    // host: the plug-in manager that loads the factory.
    virtual std::int32_t load(void* host);
    virtual void describe();

protected:
    virtual void doPreLoad();

public:
    virtual std::vector<std::wstring> getRequiredPlugins();

protected:
    virtual void createContextMenuItems();

public:
    const PluginInfo& getPluginInfo() const;
    bool isLoaded() const;
    // How many times doPreLoad ran (the host calls it once before load).
    int preLoadCount() const;

protected:
    AScriptModulePluginFactory();
    void setDescription(const std::wstring& description);

    PluginInfo pluginInfo;
    bool loaded = false;

private:
    friend class PluginManager;
    int m_preLoads = 0;
};

} // namespace LumoCore
