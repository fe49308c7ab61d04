// lumo-script: starts a session with a HOOPS view, loads plug-ins from their library files the
// way the application does, and runs a Python script, a code text or a console against them.
#include "BenchContext.h"
#include "BenchOptions.h"
#include "BenchSession.h"
#include "ChildSessions.h"
#include "ErrorDisplay.h"
#include "LiveServing.h"
#include "LumoPackage.h"
#include "MetafileProgress.h"
#include "Pictures.h"
#include "PythonRunner.h"
#include "PythonScriptEngine.h"
#include "TextConversion.h"
#include "TraceTarget.h"
#include "TraceWriter.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/PluginManager.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <orbcommands/OrbStrongModule.h>

#include <pybind11/embed.h>
#include <render/Render.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef LUMO_SCRIPT_VERSION
#define LUMO_SCRIPT_VERSION "0"
#endif

namespace {

using namespace LumoScript;

// Statuses the bench itself ends with. 1 also stands for output or a trace that could not be
// written, and 2 for an unreadable script or scene.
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

// The one table of how a failure outside the script ends the bench: its message is printed and
// the status goes by its kind. Call it only inside a catch block.
int StatusOfFailure() {
    try {
        throw;
    } catch (const UsageError& error) {
        PrintError(error.what());
        return kExitUsage;
    } catch (const LumoCore::PluginLoadError& error) {
        PrintError(error.what());
        return kExitPlugin;
    } catch (const std::exception& error) {
        // pybind11::error_already_set among them: its text is read while Python runs (RunBench).
        PrintError(error.what());
        return kExitRaised;
    }
}

std::string PythonVersion() {
    const std::string full = Py_GetVersion();
    // "3.11.4 (main, ...)" gives "3.11.4"; without a space, find returns npos and the whole text
    // stays. Py_GetVersion may be called before the interpreter starts, which --version relies on.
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
    // Two parent_path steps drop the file name and its folder: /opt/lumo/bin/lumo-script leads to
    // /opt/lumo/lib.
    return (exe->parent_path().parent_path() / "lib" / kPluginFileName).lexically_normal();
}

std::optional<std::string> ReadScript(const std::string& path, std::string& error) {
    if (path == kStandardInputScript) { // the whole input is the script, as for python3 -
        std::ostringstream text;
        text << std::cin.rdbuf();
        if (std::cin.bad()) {
            error = "cannot read the script from standard input";
            return std::nullopt;
        }
        return text.str();
    }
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
        // The index ties the two lists together: ModulesOf takes the plug-in's position in
        // GetPlugins. The command lines are gathered first because their count is printed above
        // them.
        for (const auto& module : context.ModulesOf(i)) {
            std::size_t count = 0;
            std::string commands;
            for (const CommandRegistration& registration : module->GetRegistrations()) {
                commands += "    " + registration.declaration.name +
                            (registration.isOptionsConstructor ? " (options constructor)" : "") +
                            "\n";
                // Options constructors are listed but not counted: three registrations, one of
                // them an options constructor, read "2 commands:".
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

// Everything the run needs, checked as far as it can be before the session starts.
struct BenchPlan {
    BenchOptions options;
    std::vector<std::string> commandLine; // the bench's own argv, for sys.orig_argv
    std::vector<std::string> plugins;     // given, handed down by a parent bench, or the default
    ViewKind view = ViewKind::Hoops;
    // Left empty when there is no script or when the plug-ins are just listed; RunProgram
    // dereferences it for a script without checking.
    std::optional<std::string> source; // the script's text
};

bool ConsoleMayFollow(const BenchPlan& plan) {
    return (!plan.options.code && !plan.options.module && !plan.options.script) ||
           plan.options.python.inspect != 0;
}

// A script may take pictures: the graphics context is made while the scene, the interpreter,
// the package lumo, the plug-ins and the program load. The driver reads the environment on that
// thread, which is safe beside the session's and the script's changes to it only because this
// program takes the environment's functions under its lock (EnvironmentLock.cpp); its thread
// count is that thread's own variable, never in the environment Python copies. A console
// starts it later, once readline is loaded (StartPictureWarmUp).
void StartWarmUpEarly(const BenchPlan& plan) {
    if (!plan.options.listPlugins && !ConsoleMayFollow(plan)) {
        StartPictureWarmUp(false);
    }
}

InterpreterSetup MakeInterpreterSetup(const BenchPlan& plan) {
    InterpreterSetup setup;
    setup.argv = plan.options.ScriptArgv();
    setup.origArgv = plan.commandLine;
    const auto program = ProgramPath();
    if (!program) {
        throw std::runtime_error("cannot find the bench's own file (/proc/self/exe), nor so the "
                                 "package lumo beside it");
    }
    setup.program = program->string();
    setup.packageParent = LumoPackageParent(*program);
    setup.flags = plan.options.python;
    // Where a console may follow, the warm-up starts once the interpreter runs (see
    // StartWarmUpEarly).
    if (!plan.options.listPlugins && ConsoleMayFollow(plan)) {
        setup.started = [] { StartPictureWarmUp(true); };
    }
    // As python3: the script's folder, the current folder for -m, "" for -c and the console.
    if (plan.options.script && *plan.options.script != kStandardInputScript) {
        setup.pathEntry = std::filesystem::absolute(*plan.options.script).parent_path().string();
    } else if (plan.options.module) {
        setup.pathEntry = std::filesystem::current_path().string();
    } else {
        setup.pathEntry = "";
    }
    return setup;
}

// The files a trace must never replace: the script, the scene, the plug-ins, the -m module.
std::vector<TraceInput> InputFiles(const BenchPlan& plan) {
    std::vector<TraceInput> inputs;
    if (plan.options.script && *plan.options.script != kStandardInputScript) {
        inputs.push_back({"the script", *plan.options.script});
    }
    if (plan.options.scene) {
        inputs.push_back({"the scene", *plan.options.scene});
    }
    for (const std::string& plugin : plan.plugins) {
        inputs.push_back({"the plug-in", plugin});
    }
    if (plan.options.module) {
        for (const std::string& file : ModuleFiles(*plan.options.module)) {
            inputs.push_back({"the module", file});
        }
    }
    return inputs;
}

// Call it with --trace given, since the option is dereferenced. Its UsageError passes through
// RunTraced and becomes status 2 in RunInInterpreter.
std::unique_ptr<TraceWriter> OpenTrace(const BenchPlan& plan) {
    return OpenTraceOver(*plan.options.trace, InputFiles(plan));
}

// The picture must not replace an input or the trace either (a PNG starts with its signature).
void CheckSnapshot(const BenchPlan& plan) {
    std::vector<TraceInput> inputs = InputFiles(plan);
    if (plan.options.trace && *plan.options.trace != "-") {
        inputs.push_back({"the trace", *plan.options.trace});
    }
    CheckOutputTarget(
        {"--snapshot", *plan.options.picture.snapshot, "picture", "\x89PNG\r\n\x1a\n"}, inputs);
}

// The order of the tests decides: code before module, module before script, and the console when
// none of them is given. With a script, `source` must hold its text.
RunResult RunProgram(const BenchOptions& options, const std::optional<std::string>& source) {
    if (options.code) {
        return RunCode(*options.code);
    }
    if (options.module) {
        return RunModule(*options.module);
    }
    if (options.script) {
        return RunScriptFile(*options.script, *source);
    }
    return RunConsole(ConsoleBanner(), false);
}

RunResult RunTraced(const BenchPlan& plan, PythonInterpreter& interpreter) {
    if (plan.options.picture.snapshot) {
        CheckSnapshot(plan);
    }
    std::unique_ptr<TraceWriter> trace;
    if (plan.options.trace) {
        trace = OpenTrace(plan);
    }
    StartServing(plan.options.serve);
    RunResult result;
    const bool console = !plan.options.code && !plan.options.module && !plan.options.script;
    bool consoleAfter = false;
    {
        TraceScope tracing(trace.get());
        result = RunProgram(plan.options, plan.source);
        consoleAfter = !console && InspectAfterProgram();
        if (consoleAfter) {
            result = RunConsole(std::string(), true); // -i: the console after the program
        }
    }
    result.status = WriteSnapshotAtEnd(
        plan.options.picture, BenchContext::Current().session.GetHoopsView(), result.status);
    if (!interpreter.FlushOutput() && result.status == kExitOk) {
        result.status = kExitRaised;
    }
    std::string error;
    if (trace && !trace->Finish(error)) {
        PrintError(error);
        if (result.status == kExitOk) {
            result.status = kExitRaised;
        }
    }
    // A script's view stays on the page until Ctrl-C; leaving a console is leaving.
    if (!console && !consoleAfter && !result.interrupted) {
        ServeUntilInterrupted(plan.options.serve);
    }
    return result;
}

RunResult RunInInterpreter(const BenchPlan& plan, PythonInterpreter& interpreter,
                           BenchContext& context) {
    for (const std::string& path : plan.plugins) {
        context.LoadPlugin(path);
    }
    if (plan.options.listPlugins) {
        ListPlugins(context);
        return {kExitOk, false};
    }
    return RunTraced(plan, interpreter);
}

RunResult RunBench(const BenchPlan& plan) {
    StartWarmUpEarly(plan);
    BenchSession session;
    InstallMetafileProgress(plan.options.python.quiet != 0);
    if (plan.options.scene) {
        try {
            const InterruptibleLoad interruptible;
            session.LoadScene(*plan.options.scene);
        } catch (const hoops::MetafileInterrupted&) {
            // Python does not run yet: its words for an uncaught KeyboardInterrupt, by hand.
            std::fputs("KeyboardInterrupt\n", stderr);
            return {kExitRaised, true};
        } catch (const std::exception& error) {
            PrintError("--scene '" + *plan.options.scene + "': " + error.what());
            return {kExitUsage, false};
        }
    }
    session.SetView(plan.view);
    HandDownSession(plan.plugins, plan.view);

    LumoCore::PluginManager plugins;
    const std::string pythonVersion = PythonVersion();
    plugins.AddBuiltinPlugin("OrbScripting",
                             L"Python " + std::wstring(pythonVersion.begin(), pythonVersion.end()) +
                                 L" script engine of lumo-script");
    PythonScriptEngine engine;
    ShellEngine shellEngine(engine);
    PythonInterpreter interpreter(MakeInterpreterSetup(plan));
    const ErrorDisplayThroughPython display;
    BenchContext context(session, plugins, engine);
    try {
        return RunInInterpreter(plan, interpreter, context);
    } catch (...) {
        // Here, not further out: Python's errors must be dealt with while the interpreter runs.
        return {StatusOfFailure(), false};
    }
}

// The plan for a parsed command line; a usage error or a plug-in that cannot be found is
// reported here, with the status to end with.
std::optional<BenchPlan> MakePlan(BenchOptions options, std::vector<std::string> commandLine,
                                  int& status) {
    BenchPlan plan;
    try {
        const InheritedSession inherited = ReadInheritedSession();
        plan.view = options.view.value_or(inherited.view.value_or(ViewKind::Hoops));
        plan.plugins = !options.plugins.empty() ? options.plugins : inherited.plugins;
        if (plan.plugins.empty()) {
            plan.plugins.push_back(DefaultPluginPath());
        }
    } catch (...) {
        status = StatusOfFailure();
        return std::nullopt;
    }
    // A missing script is a usage error, found before start-up.
    if (options.script && !options.listPlugins) {
        std::string error;
        plan.source = ReadScript(*options.script, error);
        if (!plan.source) {
            PrintError(error);
            status = kExitUsage;
            return std::nullopt;
        }
    }
    plan.options = std::move(options);
    plan.commandLine = std::move(commandLine);
    return plan;
}

// As Python 3.8 and later: a run ended by an uncaught KeyboardInterrupt (or a --scene load
// stopped by Ctrl-C) ends the process by SIGINT, so that the shell running it sees the
// interrupt; 130 where the signal does not end it.
int EndBySigint() {
    // Death by a signal skips the flushing that a normal exit does, so buffered output would be
    // lost without this.
    std::fflush(nullptr);
    // A handler still installed could swallow the signal, and the shell would then see an ordinary
    // exit.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return 128 + SIGINT;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> commandLine(argv, argv + argc);
    BenchOptions options;
    try {
        options =
            ParseCommandLine(std::vector<std::string>(commandLine.begin() + 1, commandLine.end()));
    } catch (const UsageError& error) {
        PrintError(std::string(error.what()) + "\nTry 'lumo-script --help' for more information.");
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("lumo-script %s (Python %s)\ngraphics system %s\nPython %s\n",
                    LUMO_SCRIPT_VERSION, PythonVersion().c_str(), hoops::Version().c_str(),
                    PythonVersion().c_str());
        return kExitOk;
    }
    if (options.pythonVersion) {
        std::printf("Python %s\n", PythonVersion().c_str());
        return kExitOk;
    }

    int status = kExitOk;
    const std::optional<BenchPlan> plan =
        MakePlan(std::move(options), std::move(commandLine), status);
    if (!plan) {
        return status;
    }
    // The bench waits for the warm-up's step in progress (never for the whole warm-up) before
    // it ends.
    const struct WarmUpStop {
        ~WarmUpStop() { hoops::render::StopWarmUp(); }
    } warmUpStop;
    RunResult result;
    try {
        result = RunBench(*plan);
    } catch (...) {
        return StatusOfFailure();
    }
    return result.interrupted ? EndBySigint() : result.status;
}
