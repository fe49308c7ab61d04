// lumo-script: starts a session with a HOOPS view, loads plug-ins from their library files the
// way the application does, and runs a Python script, a code text or a console against them.
#include "BenchContext.h"
#include "BenchOptions.h"
#include "BenchSession.h"
#include "Pictures.h"
#include "PythonRunner.h"
#include "PythonScriptEngine.h"
#include "TextConversion.h"
#include "TraceWriter.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/PluginManager.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <orbcommands/OrbStrongModule.h>

#include <pybind11/embed.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef LUMO_SCRIPT_VERSION
#define LUMO_SCRIPT_VERSION "0"
#endif

namespace {

using namespace LumoScript;

constexpr int kExitOk = 0;
constexpr int kExitRaised = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPlugin = 3;

const char* const kPluginFileName = "libLumoHoopsScriptCommands.so";

void PrintError(const std::string& message) {
    std::string text = "lumo-script: " + message;
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    std::fputs(text.c_str(), stderr);
}

std::string PythonVersion() {
    const std::string full = Py_GetVersion();
    return full.substr(0, full.find(' '));
}

// The bench's own file, or nothing when the system does not tell.
std::optional<std::filesystem::path> ProgramPath() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return exe;
}

// The plug-in built beside the bench: ../lib relative to the executable.
std::string DefaultPluginPath() {
    const auto exe = ProgramPath();
    if (!exe) {
        throw LumoCore::PluginLoadError(kPluginFileName,
                                        "cannot find the bench's own file (/proc/self/exe)");
    }
    return (exe->parent_path().parent_path() / "lib" / kPluginFileName).lexically_normal();
}

std::optional<std::string> ReadScript(const std::string& path, std::string& error) {
    std::error_code status;
    if (std::filesystem::is_directory(path, status)) {
        error = "cannot run '" + path + "': it is a directory";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open script '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = "cannot read script '" + path + "'";
        return std::nullopt;
    }
    return text.str();
}

std::string JoinWide(const std::vector<std::wstring>& names) {
    if (names.empty()) {
        return "nothing";
    }
    std::string text;
    for (const std::wstring& name : names) {
        text += (text.empty() ? "" : ", ") + WideToDisplay(name);
    }
    return text;
}

void ListPlugins(const BenchContext& context) {
    std::string text;
    const auto& plugins = context.plugins.GetPlugins();
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        const LumoCore::LoadedPlugin& plugin = plugins[i];
        text +=
            plugin.name + (plugin.path.empty() ? " (built in)" : " (" + plugin.path + ")") + "\n";
        text += "  description: " + WideToDisplay(plugin.description) + "\n";
        text += "  requires: " + JoinWide(plugin.requiredPlugins) + "\n";
        for (const auto& module : context.ModulesOf(i)) {
            std::size_t count = 0;
            std::string commands;
            for (const CommandRegistration& registration : module->GetRegistrations()) {
                commands += "    " + registration.declaration.name +
                            (registration.isOptionsConstructor ? " (options constructor)" : "") +
                            "\n";
                count += registration.isOptionsConstructor ? 0 : 1;
            }
            text += "  module " + module->GetName() + " (" + module->GetShortName() + "), " +
                    std::to_string(count) + (count == 1 ? " command:\n" : " commands:\n") +
                    commands;
        }
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

std::string ConsoleBanner() {
    return "lumo-script " LUMO_SCRIPT_VERSION " with Python " + PythonVersion() +
           " and the graphics system " + hoops::Version() +
           "\nCommands: Hoops.<command>(...), e.g. Hoops.Version(); lumo.commands('Hoops') "
           "lists them, help(Hoops.setShadow) explains one.";
}

// Makes the engine the shell's for as long as it lives.
class ShellEngine {
public:
    explicit ShellEngine(LumoCore::AScriptEngine& engine)
        : m_shell(*LumoCore::SessionMgr::Instance().GetShell()) {
        m_shell.SetScriptEngine(&engine);
    }
    ~ShellEngine() { m_shell.SetScriptEngine(nullptr); }
    ShellEngine(const ShellEngine&) = delete;
    ShellEngine& operator=(const ShellEngine&) = delete;

private:
    LumoCore::Shell& m_shell;
};

int RunInInterpreter(const BenchOptions& options, const std::optional<std::string>& source,
                     TraceWriter* trace, PythonInterpreter& interpreter, BenchContext& context);

int RunBench(const BenchOptions& options, const std::optional<std::string>& source,
             TraceWriter* trace) {
    BenchSession session;
    if (options.scene) {
        try {
            session.LoadScene(*options.scene);
        } catch (const std::exception& error) {
            PrintError("--scene '" + *options.scene + "': " + error.what());
            return kExitUsage;
        }
    }
    session.SetView(options.view);

    LumoCore::PluginManager plugins;
    const std::string pythonVersion = PythonVersion();
    plugins.AddBuiltinPlugin("OrbScripting",
                             L"Python " + std::wstring(pythonVersion.begin(), pythonVersion.end()) +
                                 L" script engine of lumo-script");
    PythonScriptEngine engine;
    ShellEngine shellEngine(engine);

    std::string pathEntry;
    if (options.script) {
        pathEntry = std::filesystem::absolute(*options.script).parent_path().string();
    }
    const auto program = ProgramPath();
    PythonInterpreter interpreter(options.ScriptArgv(), pathEntry,
                                  program ? program->string() : std::string("lumo-script"));
    BenchContext context(session, plugins, engine);
    try {
        return RunInInterpreter(options, source, trace, interpreter, context);
    } catch (const pybind11::error_already_set& error) {
        // Python's errors must be dealt with while the interpreter still runs.
        PrintError(error.what());
        return kExitRaised;
    }
}

int RunInInterpreter(const BenchOptions& options, const std::optional<std::string>& source,
                     TraceWriter* trace, PythonInterpreter& interpreter, BenchContext& context) {

    std::vector<std::string> pluginPaths = options.plugins;
    try {
        if (pluginPaths.empty()) {
            pluginPaths.push_back(DefaultPluginPath());
        }
        for (const std::string& path : pluginPaths) {
            context.LoadPlugin(path);
        }
    } catch (const LumoCore::PluginLoadError& error) {
        PrintError(error.what());
        return kExitPlugin;
    }

    if (options.listPlugins) {
        ListPlugins(context);
        return kExitOk;
    }

    int status = kExitOk;
    {
        TraceScope tracing(trace);
        if (options.code) {
            status = RunCode(*options.code);
        } else if (options.script) {
            status = RunScriptFile(*options.script, *source);
        } else {
            status = RunConsole(ConsoleBanner());
        }
    }
    status = WriteSnapshotAtEnd(options.picture, context.session.GetHoopsView(), status);
    if (!interpreter.FlushOutput() && status == kExitOk) {
        status = kExitRaised;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        PrintError(std::string(error.what()) + "\nTry 'lumo-script --help' for more information.");
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("lumo-script %s (Python %s)\ngraphics system %s\n", LUMO_SCRIPT_VERSION,
                    PythonVersion().c_str(), hoops::Version().c_str());
        return kExitOk;
    }

    // A missing script or an unwritable trace is a usage error, found before start-up.
    std::optional<std::string> source;
    if (options.script && !options.listPlugins) {
        std::string error;
        source = ReadScript(*options.script, error);
        if (!source) {
            PrintError(error);
            return kExitUsage;
        }
    }
    std::unique_ptr<TraceWriter> trace;
    if (options.trace) {
        try {
            trace = std::make_unique<TraceWriter>(*options.trace);
        } catch (const std::exception& error) {
            PrintError(error.what());
            return kExitUsage;
        }
    }

    int status = kExitOk;
    try {
        status = RunBench(options, source, trace.get());
    } catch (const std::exception& error) {
        PrintError(error.what());
        return kExitRaised;
    }
    if (trace) {
        std::string error;
        if (!trace->Finish(error)) {
            PrintError(error);
            if (status == kExitOk) {
                status = kExitRaised;
            }
        }
    }
    return status;
}
