#include <lumocore/Utf8.h>

#include <lumocore/PluginManager.h>

#include "LibraryLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace LumoCore {

namespace {

using RegisterPluginFunction = AScriptModulePluginFactory* (*)();

// The reason of an exception a plug-in's code raised while the manager called step.
std::string FailureOf(const char* step) {
    try {
        // Rethrows the exception being handled to learn its type, so this may be called only
        // inside a catch block; with no exception in flight, throw ends the program.
        throw;
    } catch (const std::exception& error) {
        return std::string(step) + " failed: " + error.what();
    } catch (...) {
        return std::string(step) + " failed with an exception of unknown type";
    }
}

// Calls one step of the plug-in's code and gives what it returned; an exception it raises
// becomes the load's failure, naming the step.
template <class Step>
auto CallStep(const std::string& path, const char* step, Step&& call) -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        throw PluginLoadError(path, FailureOf(step));
    }
}

// The entry point of the library itself, not one that a library it depends on happens to
// export.
RegisterPluginFunction FindRegisterPlugin(void* library) {
    return reinterpret_cast<RegisterPluginFunction>(
        Platform::FindOwnEntryPoint(library, "RegisterPlugin"));
}

} // namespace

PluginLoadError::PluginLoadError(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot load plug-in '" + path + "': " + reason), m_path(path),
      m_reason(reason) {}

const std::string& PluginLoadError::path() const {
    return m_path;
}

const std::string& PluginLoadError::reason() const {
    return m_reason;
}

PluginManager::PluginManager() = default;

// The libraries stay open: code of their factories and modules may still run.
PluginManager::~PluginManager() = default;

// A built-in has no library, so it adds nothing to the factories and handles, and positions in the
// three lists need not match.
void PluginManager::AddBuiltinPlugin(const std::string& name, const std::wstring& description) {
    if (name.empty()) {
        throw std::invalid_argument("PluginManager::AddBuiltinPlugin: the name is empty");
    }
    const bool present = std::any_of(m_plugins.begin(), m_plugins.end(),
                                     [&name](const LoadedPlugin& p) { return p.name == name; });
    if (present) {
        throw std::invalid_argument("PluginManager::AddBuiltinPlugin: a plug-in named '" + name +
                                    "' is already present");
    }
    LoadedPlugin plugin;
    plugin.name = name;
    plugin.description = description;
    m_plugins.push_back(std::move(plugin));
}

const LoadedPlugin& PluginManager::Load(const std::string& path) {
    auto fail = [&path](const std::string& reason) { return PluginLoadError(path, reason); };

    if (path.empty()) {
        throw fail("no file name given");
    }
    std::error_code ec;
    // The name is UTF-8 on every system (char8_t), not the system's narrow code page.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        throw fail("no such file");
    }
    if (std::filesystem::is_directory(status)) {
        throw fail("it is a directory, not a library");
    }

    std::string why;
    void* handle = Platform::OpenLibrary(path, why);
    if (handle == nullptr) {
        throw fail(why);
    }

    const RegisterPluginFunction registerPlugin = FindRegisterPlugin(handle);
    if (registerPlugin == nullptr) {
        throw fail("the library has no RegisterPlugin entry point");
    }

    std::unique_ptr<AScriptModulePluginFactory> factory(
        CallStep(path, "RegisterPlugin", [&] { return registerPlugin(); }));
    if (!factory) {
        throw fail("RegisterPlugin returned no factory");
    }

    CallStep(path, "describe", [&] { factory->describe(); });
    const std::string name = factory->getPluginInfo().getName();
    if (name.empty()) {
        throw fail("the plug-in has no name");
    }
    for (const auto& present : m_plugins) {
        if (present.name == name) {
            throw fail("a plug-in named '" + name + "' is already loaded");
        }
    }

    std::vector<std::wstring> required =
        CallStep(path, "getRequiredPlugins", [&] { return factory->getRequiredPlugins(); });
    for (const auto& requirement : required) {
        if (!HasPlugin(requirement)) {
            throw fail("it requires the plug-in '" + ToUtf8Lossy(requirement) +
                       "', which is not loaded");
        }
    }

    CallStep(path, "doPreLoad", [&] { factory->doPreLoad(); });
    const std::int32_t result = CallStep(path, "load", [&] { return factory->load(this); });
    if (result != 0) {
        throw fail("load returned " + std::to_string(result));
    }

    LoadedPlugin plugin;
    plugin.path = path;
    plugin.name = name;
    plugin.description = factory->getPluginInfo().getDescription();
    plugin.requiredPlugins = std::move(required);
    plugin.factory = factory.get();
    m_handles.reserve(m_handles.size() + 1);
    m_factories.reserve(m_factories.size() + 1);
    m_plugins.push_back(std::move(plugin));
    m_factories.push_back(std::move(factory));
    m_handles.push_back(handle);
    return m_plugins.back();
}

const std::vector<LoadedPlugin>& PluginManager::GetPlugins() const {
    return m_plugins;
}

bool PluginManager::HasPlugin(const std::wstring& name) const {
    const std::string wanted = ToUtf8Lossy(name);
    for (const auto& plugin : m_plugins) {
        if (plugin.name == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace LumoCore
