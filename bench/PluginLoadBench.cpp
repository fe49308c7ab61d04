// Loading the plug-in as the host does: open the library, take a factory from RegisterPlugin,
// and load it, which builds the command module and hands it to the script engine.
#include "BenchSupport.h"

#include <lumocore/AScriptEngine.h>
#include <lumocore/PluginFactory.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using RegisterPluginFunction = LumoCore::AScriptModulePluginFactory* (*)();

void* OpenPlugin(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    }
    return handle;
}

// Whether dlclose really unloaded the library, so that the next iteration opens it afresh.
void RequireUnloaded(const std::string& path, benchmark::State& state) {
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) {
        dlclose(still);
        state.SkipWithError("the plug-in stays mapped after dlclose (run the plug-in benchmarks "
                            "in a process of their own): iterations would not open it");
    }
}

void BM_PluginOpenOnly(benchmark::State& state) {
    const std::string path = lumobench::PluginPath();
    for (auto _ : state) {
        void* handle = OpenPlugin(path);
        benchmark::DoNotOptimize(dlsym(handle, "RegisterPlugin"));
        dlclose(handle);
    }
    RequireUnloaded(path, state);
}
BENCHMARK(BM_PluginOpenOnly)->Unit(benchmark::kMicrosecond);

void BM_PluginLoad(benchmark::State& state) {
    const std::string path = lumobench::PluginPath();
    LumoCore::Shell* shell = LumoCore::SessionMgr::Instance().GetShell();
    for (auto _ : state) {
        void* handle = OpenPlugin(path);
        {
            // The module's code lives in the library: engine and factory end before it closes.
            LumoCore::AScriptEngine engine;
            shell->SetScriptEngine(&engine);
            auto registerPlugin =
                reinterpret_cast<RegisterPluginFunction>(dlsym(handle, "RegisterPlugin"));
            std::unique_ptr<LumoCore::AScriptModulePluginFactory> factory(registerPlugin());
            factory->load(nullptr);
            if (engine.GetModules().size() != 1) {
                state.SkipWithError("load handed over no module");
            }
            shell->SetScriptEngine(nullptr);
        }
        dlclose(handle);
    }
    RequireUnloaded(path, state);
}
BENCHMARK(BM_PluginLoad)->Unit(benchmark::kMicrosecond);

} // namespace
