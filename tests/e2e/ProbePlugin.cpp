// A second plug-in for the end-to-end tests, loaded with --plugin beside the real one. Its
// module "Probe" holds commands that fail in the ways the real commands cannot be made to from
// a script: each throws one kind of exception, one of them with segments still open.
#include <hoops/hc.h>
#include <lumocore/AScriptEngine.h>
#include <lumocore/OrbServiceSet.h>
#include <lumocore/PluginFactory.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <orbcommands/CommandBase.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbviz/View3DHoops.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// The run member is a plain function pointer, so a lambda in the table must not capture anything.
struct ProbeSpec {
    const char* name;
    const wchar_t* description;
    void (*run)();
};

void OpenTwoSegmentsAndFail() {
    auto* document = LumoCore::SessionMgr::Instance().GetActiveDocument();
    // The cast gives null both for a view of another class and for no view at all, so the one test
    // below covers both.
    auto* view = dynamic_cast<Lumo::HOOPS::View3DHoops*>(document->GetActiveView());
    if (view == nullptr) {
        throw std::runtime_error("Probe.OpenAndFail: not a HOOPS view");
    }
    // Neither segment is closed here. The exception leaves with two more segments open than
    // before, and closing them falls to the code that catches it.
    HC_Open_Segment_By_Key(view->GetPictureKey());
    HC_Open_Segment("1");
    throw std::runtime_error("Probe.OpenAndFail: failed with two segments open");
}

// A command is known by its position in this table, and a new row is registered without further
// code. The thrown int does not derive from std::exception, so a handler for that type misses it.
const ProbeSpec kProbes[] = {
    {"RaiseRuntimeError", L"Throws std::runtime_error.",
     [] { throw std::runtime_error("probe: a runtime error"); }},
    {"RaiseInvalidArgument", L"Throws std::invalid_argument.",
     [] { throw std::invalid_argument("probe: an invalid argument"); }},
    {"RaiseOutOfRange", L"Throws std::out_of_range.",
     [] { throw std::out_of_range("probe: out of range"); }},
    {"RaiseBadAlloc", L"Throws std::bad_alloc.", [] { throw std::bad_alloc(); }},
    {"RaiseLogicError", L"Throws std::logic_error.",
     [] { throw std::logic_error("probe: a logic error"); }},
    {"RaiseNonStandard", L"Throws an int.", [] { throw 42; }},
    {"OpenAndFail", L"Opens the picture and its segment \"1\", then throws.",
     &OpenTwoSegmentsAndFail},
};

class ProbeCommand : public CommandBase {
public:
    // The index must be below the number of rows, as it is not checked. The pointer stays good
    // because it names a function, not an object.
    explicit ProbeCommand(std::size_t index) : m_run(kProbes[index].run) {
        RegisterCommandInfo(kProbes[index].name, kProbes[index].description);
        ArgumentList none;
        RegisterArgList(none, nullptr);
    }
    void RunImpl() override { m_run(); }
    std::uint64_t SizeOfImpl() const override { return sizeof(ProbeCommand); }

private:
    void (*m_run)();
};

// The index is a template argument because a creator without parameters has nowhere else to carry
// it. Each row so gets its own function.
template <std::size_t Index> std::shared_ptr<CommandBase> CreateProbe() {
    return std::make_shared<ProbeCommand>(Index);
}

// The comma fold registers from left to right, which is the order of the table. Each step passes a
// temporary command together with the function that makes further ones.
template <std::size_t... Index>
void RegisterAll(OrbStrongModule& module, std::index_sequence<Index...>) {
    (module.Register(ProbeCommand(Index), &CreateProbe<Index>), ...);
}

void InitProbeModule(OrbStrongModule& module) {
    // The seven rows give the indices 0 to 6.
    RegisterAll(module, std::make_index_sequence<std::size(kProbes)>());
}

class ProbeFactory : public LumoCore::AScriptModulePluginFactory {
public:
    ProbeFactory() { pluginInfo.setName("LumoScriptProbe"); }
    void describe() override { setDescription(L"Commands that fail on purpose"); }
    std::vector<std::wstring> getRequiredPlugins() override { return {L"OrbScripting"}; }
    std::int32_t load(void*) override {
        // A second load returns 0 without registering the module again. The flag is set last, so a
        // load that throws leaves it false and can be repeated.
        if (!loaded) {
            auto module = std::make_shared<OrbStrongModule>(
                "Probe_Commands", L"Probe_Commands module", "Probe", &InitProbeModule, nullptr);
            module->Initialize();
            LumoCore::SessionMgr::Instance().GetShell()->GetScriptEngine()->RegisterModule(
                module, &OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection);
            loaded = true;
        }
        return 0;
    }
};

} // namespace

// The one export, which the plug-in manager looks up by name.
extern "C" __attribute__((visibility("default"))) LumoCore::AScriptModulePluginFactory*
RegisterPlugin();

// C linkage keeps the name unmangled for the lookup, and default visibility exports it even in a
// build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) LumoCore::AScriptModulePluginFactory*
RegisterPlugin() {
    // The caller gets a raw pointer; nothing in the plug-in keeps or deletes the object.
    return new ProbeFactory();
}
