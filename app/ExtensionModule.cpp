// lumo._core as an extension module: a python3 that imports lumo starts a session in its
// process, as lumo-script does at its start: one document whose active view is a headless
// HOOPS view on the built-in scene, and the plug-in loaded from the package's lib/ folder
// beside this module (or the plug-ins a parent bench handed down). The session ends when the
// interpreter exits.
#include "BenchContext.h"
#include "BenchSession.h"
#include "ChildSessions.h"
#include "ErrorDisplay.h"
#include "LumoModule.h"
#include "MetafileProgress.h"
#include "Pictures.h"
#include "PythonScriptEngine.h"

#include <lumocore/PluginManager.h>

#include <pybind11/pybind11.h>
#include <render/Render.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

const char* const kPluginFileName = "libLumoHoopsScriptCommands.so";

// The session and what the lumo functions reach through BenchContext, in the bench's order.
class ProcessSession {
public:
    ProcessSession() {
        const std::string version =
            py::module_::import("platform").attr("python_version")().cast<std::string>();
        m_plugins.AddBuiltinPlugin("OrbScripting",
                                   L"Python " + std::wstring(version.begin(), version.end()) +
                                       L" script engine of the lumo module");
    }

    BenchContext& Context() { return m_context; }

private:
    BenchSession m_session;
    LumoCore::PluginManager m_plugins;
    PythonScriptEngine m_engine{PythonScriptEngine::Binding::PackageOnly};
    ShellEngine m_shellEngine{m_engine};
    ErrorDisplayThroughPython m_display;
    BenchContext m_context{m_session, m_plugins, m_engine};
};

std::unique_ptr<ProcessSession> g_session;

// The file this module was loaded from.
std::filesystem::path ModuleFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModuleFile), &info) == 0 ||
        info.dli_fname == nullptr) {
        throw py::import_error("lumo: cannot find the file of the module lumo._core");
    }
    return std::filesystem::absolute(info.dli_fname);
}

std::vector<std::string> PluginsToLoad(const InheritedSession& inherited) {
    if (!inherited.plugins.empty()) {
        return inherited.plugins;
    }
    return {(ModuleFile().parent_path() / "lib" / kPluginFileName).lexically_normal().string()};
}

void StartSession() {
    InheritedSession inherited;
    try {
        inherited = ReadInheritedSession();
    } catch (const UsageError& error) {
        throw py::import_error(std::string("lumo: ") + error.what());
    }
    const std::vector<std::string> plugins = PluginsToLoad(inherited);
    const ViewKind view = inherited.view.value_or(ViewKind::Hoops);
    InstallMetafileProgress(py::module_::import("sys").attr("flags").attr("quiet").cast<int>() !=
                            0);
    auto session = std::make_unique<ProcessSession>();
    try {
        for (const std::string& path : plugins) {
            session->Context().LoadPlugin(path);
        }
    } catch (const LumoCore::PluginLoadError& error) {
        throw py::import_error(std::string("lumo: ") + error.what());
    }
    session->Context().session.SetView(view);
    HandDownSession(plugins, view);
    g_session = std::move(session);
    // Ended while Python still runs: the error display and the modules need it.
    py::module_::import("atexit").attr("register")(py::cpp_function([] { g_session.reset(); }));
    // The graphics context is made while the import and the importing program go on, for the
    // first picture, once the session's environment for children is set (the driver reads the
    // environment on that thread); the interpreter's end waits for the step in progress, while the
    // driver's libraries are still whole.
    StartPictureWarmUp(py::module_::import("sys").attr("flags").attr("interactive").cast<int>() !=
                       0);
    py::module_::import("atexit").attr("register")(
        py::cpp_function([] { hoops::render::StopWarmUp(); }));
}

} // namespace

} // namespace LumoScript

PYBIND11_MODULE(_core, core) {
    LumoScript::DefineCoreModule(core);
    LumoScript::StartSession();
}
