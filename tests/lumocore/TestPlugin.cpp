// One source for the plug-in libraries the plug-in manager tests load; TEST_PLUGIN_KIND picks
// how the plug-in behaves. Each library records the calls its factories receive, for the tests
// to read through the exported TestPlugin_* functions.
#include <lumocore/AScriptEngine.h>
#include <lumocore/LumoCoreExport.h>
#include <lumocore/OrbServiceSet.h>
#include <lumocore/PluginFactory.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <orbcommands/OrbStrongModule.h>

#include <memory>
#include <stdexcept>
#include <string>

// The preprocessor compares these numbers, so each library contains just the code of its own kind.
// A kind without a branch of its own behaves as the good one.
#define KIND_GOOD 1
#define KIND_DEPENDENT 2
#define KIND_THROWING_LOAD 3
#define KIND_THROWING_DESCRIBE 4
#define KIND_NULL_FACTORY 5
#define KIND_NO_ENTRY 6
#define KIND_FAILING_LOAD 7

#ifndef TEST_PLUGIN_KIND
#error "TEST_PLUGIN_KIND must be defined"
#endif

// C linkage keeps the plain function name, without which a lookup by text would not find it.
// Default visibility exports it even when the library is built with hidden symbols.
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The library's exports; the test reaches the TestPlugin_ ones with dlsym.
TEST_PLUGIN_EXPORT LumoCore::AScriptModulePluginFactory* RegisterPlugin();
TEST_PLUGIN_EXPORT const char* TestPlugin_Calls();
TEST_PLUGIN_EXPORT void* TestPlugin_Host();
TEST_PLUGIN_EXPORT int TestPlugin_LiveFactories();
TEST_PLUGIN_EXPORT void TestPlugin_Reset();

namespace {

// These belong to the library, not to a factory, so the record can still be read after the factory
// has been deleted.
std::string g_calls;
void* g_host = nullptr;
int g_liveFactories = 0;

// Joins the calls with commas and puts none before the first, so two calls read as
// "construct,describe".
void Note(const char* call) {
    if (!g_calls.empty()) {
        g_calls += ",";
    }
    g_calls += call;
}

// Kinds whose load throws or returns early never build a module, and these two would then be
// reported as unused.
[[maybe_unused]] void NoInit(OrbStrongModule&) {}
[[maybe_unused]] std::wstring NoExtraDescription() {
    return L"";
}

class TestFactory : public LumoCore::AScriptModulePluginFactory {
public:
    TestFactory() {
        ++g_liveFactories;
        pluginInfo.setName(TEST_PLUGIN_NAME);
        Note("construct");
    }
    // Together with the constructor this counts the factories alive, so a refused factory that is
    // not deleted leaves the count above 0.
    ~TestFactory() override { --g_liveFactories; }

    std::int32_t load(void* host) override {
        Note("load");
        // The host is stored before any kind throws or returns, so it is recorded for failed loads
        // as well.
        g_host = host;
#if TEST_PLUGIN_KIND == KIND_THROWING_LOAD
        throw std::runtime_error("the module cannot be built");
#elif TEST_PLUGIN_KIND == KIND_FAILING_LOAD
        // Any result but 0 counts as a failure, and the loaded flag stays false.
        return 3;
#else
        // A second load of the same factory returns 0 without registering the module again.
        if (!loaded) {
            auto module =
                std::make_shared<OrbStrongModule>("Test_" TEST_PLUGIN_NAME, L"test module",
                                                  TEST_PLUGIN_NAME, &NoInit, &NoExtraDescription);
            LumoCore::SessionMgr::Instance().GetShell()->GetScriptEngine()->RegisterModule(
                module, &OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection);
            // Set only after RegisterModule has returned, so if that throws the factory does not
            // count as loaded.
            loaded = true;
        }
        return 0;
#endif
    }

    void describe() override {
        Note("describe");
#if TEST_PLUGIN_KIND == KIND_THROWING_DESCRIBE
        throw std::logic_error("no description to give");
#else
        setDescription(L"test plug-in " TEST_PLUGIN_WNAME);
#endif
    }

    std::vector<std::wstring> getRequiredPlugins() override {
        Note("getRequiredPlugins");
#if TEST_PLUGIN_KIND == KIND_DEPENDENT
        return {L"OrbScripting", L"TestGood"};
#else
        return {L"OrbScripting"};
#endif
    }

protected:
    void doPreLoad() override {
        Note("doPreLoad");
        // The base version does the counting behind preLoadCount, so an override has to call it.
        AScriptModulePluginFactory::doPreLoad();
    }
};

} // namespace

#if TEST_PLUGIN_KIND != KIND_NO_ENTRY
// The kind without an entry point only declares this function, so its library has no such symbol
// to find. Otherwise the caller receives ownership of the new factory and must delete it.
TEST_PLUGIN_EXPORT LumoCore::AScriptModulePluginFactory* RegisterPlugin() {
#if TEST_PLUGIN_KIND == KIND_NULL_FACTORY
    Note("RegisterPlugin");
    return nullptr;
#else
    return new TestFactory();
#endif
}
#endif

TEST_PLUGIN_EXPORT const char* TestPlugin_Calls() {
    // The pointer is good only until the record changes, so a caller must copy the text before the
    // next noted call or reset.
    return g_calls.c_str();
}
TEST_PLUGIN_EXPORT void* TestPlugin_Host() {
    return g_host;
}
TEST_PLUGIN_EXPORT int TestPlugin_LiveFactories() {
    return g_liveFactories;
}
// The count of live factories is left alone: factories may still exist, and their destructors
// would take a zeroed count below 0.
TEST_PLUGIN_EXPORT void TestPlugin_Reset() {
    g_calls.clear();
    g_host = nullptr;
}
