// lumo-host: loads a plug-in file the way the application does (the plug-in manager, a session
// with a headless HOOPS view showing the built-in scene), lists the modules and commands it
// registered, and runs commands by name from the command line, printing each result.
#include "HostCalls.h"
#include "HostPlatform.h"

#include <lumocore/AScriptEngine.h>
#include <lumocore/PluginManager.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <lumocore/Utf8.h>
#include <orbviz/View3DHoops.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// The exit statuses are also spelled out in kUsage, so the two change together. Status 1 also
// stands for an exception that is no UsageError and reaches main.
constexpr int kExitOk = 0;
constexpr int kExitCommandFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPlugin = 3;

const char* const kUsage =
    "usage: lumo-host PLUGIN [COMMAND [ARG ...]] ...\n"
    "  Loads the plug-in library PLUGIN, lists the modules and commands it registered, then\n"
    "  runs each COMMAND of its last module in order. An ARG is name=value or a value by\n"
    "  position: bool true/false, int decimal, text as given, ids as 1,2,3.\n"
    "  Exit status: 0 all ran, 1 a command failed, 2 usage error, 3 the plug-in did not load.\n";

// Written by length, so a NUL inside the line does not cut it; PrintError formats a C string and
// stops at the first one.
void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "lumo-host: %s\n", message.c_str());
}

// The session lumo-host runs in: one document whose active view is a headless HOOPS view
// showing the built-in scene, and the script engine on the shell, for the life of the object.
class HostSession {
public:
    HostSession() : m_view(std::make_shared<Lumo::HOOPS::View3DHoops>()) {
        m_view->LoadBuiltinScene();
        m_document = LumoCore::SessionMgr::Instance().NewDocument(L"lumo-host");
        m_document->SetActiveView(m_view);
        // The shell gets the address of a member, so this object must take it back before it goes.
        LumoCore::SessionMgr::Instance().GetShell()->SetScriptEngine(&m_engine);
    }
    // The body runs before the members are destroyed, so the shell lets go of the engine while
    // m_engine still exists. m_document is used before CloseAllDocuments, which ends every
    // document of the session manager, not just this one.
    ~HostSession() {
        LumoCore::SessionMgr::Instance().GetShell()->SetScriptEngine(nullptr);
        m_document->SetActiveView(nullptr);
        LumoCore::SessionMgr::Instance().CloseAllDocuments();
    }
    // A copy would close the same documents a second time, and the shell would still point at the
    // first object's engine.
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    const LumoCore::AScriptEngine& Engine() const { return m_engine; }

private:
    std::shared_ptr<Lumo::HOOPS::View3DHoops> m_view;
    LumoCore::Document* m_document = nullptr;
    LumoCore::AScriptEngine m_engine;
};

void ListRegistered(const LumoCore::LoadedPlugin& plugin, const LumoCore::AScriptEngine& engine) {
    Print("plug-in " + plugin.name + ": " + LumoCore::ToUtf8Lossy(plugin.description));
    for (const auto& entry : engine.GetModules()) {
        const OrbStrongModule& module = *entry.module;
        std::string line = "module " + module.GetName() + " (" + module.GetShortName() + "):";
        for (const auto& registration : module.GetRegistrations()) {
            line += " " + registration.declaration.name;
        }
        Print(line);
    }
}

// Runs each call in turn; a failing call prints its message as its result and the next runs.
int RunCalls(const OrbStrongModule& module, const std::vector<LumoHost::HostCall>& calls) {
    // One failure sticks: of three calls where only the second throws, all three are run and
    // printed, and the status is 1.
    int status = kExitOk;
    for (const auto& call : calls) {
        // Made ahead of the call because both outcomes print it; an exception from here is not
        // caught below and ends the run in main.
        const std::string described = LumoHost::DescribeCall(module, call);
        try {
            const auto result = RunCommandByName(module, call.command, call.call);
            Print(described + " -> " + LumoHost::FormatValue(result.get()));
        } catch (const std::exception& error) {
            Print(described + " failed: " + error.what());
            status = kExitCommandFailed;
        }
    }
    return status;
}

int Run(const std::vector<std::string>& arguments) {
    // The empty test comes first because arguments[0] needs an element. No arguments is an error
    // (stderr, status 2), asking for help is not (stdout, status 0).
    if (arguments.empty() || arguments[0] == "-h" || arguments[0] == "--help") {
        std::fputs(kUsage, arguments.empty() ? stderr : stdout);
        return arguments.empty() ? kExitUsage : kExitOk;
    }
    // Stands before the plug-in is loaded, since the modules are read from its engine afterwards.
    // Being declared before the manager, it is also destroyed after it.
    HostSession session;
    LumoCore::PluginManager plugins;
    plugins.AddBuiltinPlugin("OrbScripting", L"the command runner of lumo-host");
    const LumoCore::LoadedPlugin* plugin = nullptr;
    try {
        plugin = &plugins.Load(arguments[0]);
    } catch (const LumoCore::PluginLoadError& error) {
        PrintError(error.what());
        return kExitPlugin;
    }
    ListRegistered(*plugin, session.Engine());
    const std::vector<std::string> words(arguments.begin() + 1, arguments.end());
    // Listing alone is a complete run, so this comes before the module check: a plug-in without
    // modules still gives 0 when no command was asked for.
    if (words.empty()) {
        return kExitOk;
    }
    if (session.Engine().GetModules().empty()) {
        PrintError("the plug-in '" + arguments[0] + "' registered no module to run commands of");
        return kExitUsage;
    }
    // back() needs the check above. With modules A and B registered in that order, commands are
    // looked up in B only.
    const OrbStrongModule& module = *session.Engine().GetModules().back().module;
    std::vector<LumoHost::HostCall> calls;
    try {
        // The whole command line is parsed before anything runs, so a bad value in the third call
        // means the first two do not run either.
        calls = LumoHost::ParseCalls(module, words);
    } catch (const LumoHost::UsageError& error) {
        PrintError(error.what());
        return kExitUsage;
    }
    return RunCalls(module, calls);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(LumoHost::Utf8Arguments(argc, argv));
    } catch (const LumoHost::UsageError& error) {
        PrintError(error.what());
        return kExitUsage;
    } catch (const std::exception& error) {
        PrintError(error.what());
        return kExitCommandFailed;
    }
}
