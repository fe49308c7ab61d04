#include <lumocore/AScriptEngine.h>
#include <lumocore/PluginManager.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>

#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using LumoCore::PluginLoadError;
using LumoCore::PluginManager;

// Reads what a test plug-in library recorded; opening it here shares the manager's copy.
class PluginProbe {
public:
    // The record lives in the library and can outlast a test, so it is cleared here. Build the
    // probe before the load it is to watch, or the reset wipes the calls of that load.
    explicit PluginProbe(const std::string& path) : m_library(path) {
        Function<void (*)()>("TestPlugin_Reset")();
    }

    std::string Calls() const { return Function<const char* (*)()>("TestPlugin_Calls")(); }
    void* Host() const { return Function<void* (*)()>("TestPlugin_Host")(); }
    int LiveFactories() const { return Function<int (*)()>("TestPlugin_LiveFactories")(); }

private:
    // Looks the symbol up anew on each use and throws if it is absent, so a wrongly built library
    // gives a clear message and not a call through null. The cast is unchecked: F must match the
    // exported function's real signature.
    template <typename F> F Function(const char* name) const {
        void* symbol = m_library.Symbol(name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("test plug-in lacks ") + name);
        }
        return reinterpret_cast<F>(symbol);
    }
    // Keeps the library open for as long as the probe lives, so the functions looked up in it stay
    // callable even after a refused load.
    testplatform::Library m_library;
};

class PluginManagerTest : public ::testing::Test {
protected:
    // Every test library names OrbScripting as required, so without this entry even the good one
    // would be refused.
    PluginManagerTest() { manager.AddBuiltinPlugin("OrbScripting", L"the script engine"); }

    // The reason a load fails with, after checking the message names the file.
    std::string FailureReason(const std::string& path) {
        // Taken before the attempt, because a test may already have loaded plug-ins; a refused
        // load must leave the number as it was.
        const auto before = manager.GetPlugins().size();
        try {
            manager.Load(path);
        } catch (const PluginLoadError& error) {
            EXPECT_EQ(error.path(), path);
            EXPECT_EQ(std::string(error.what()),
                      "cannot load plug-in '" + path + "': " + error.reason());
            EXPECT_EQ(manager.GetPlugins().size(), before) << "the manager changed on failure";
            return error.reason();
        }
        // This marks the test as failed without ending it. The empty text returned next then also
        // fails the caller's comparison with the expected reason.
        ADD_FAILURE() << "loading " << path << " did not fail";
        return {};
    }

    PluginManager manager;
};

TEST_F(PluginManagerTest, LoadsAPluginCallingItsOperationsInOrder) {
    PluginProbe probe(PLUGIN_GOOD);
    // Other tests in the same process may have registered modules with this engine, so only the
    // growth by one is checked later.
    const auto engineModules =
        LumoCore::SessionMgr::Instance().GetShell()->GetScriptEngine()->GetModules().size();

    const LumoCore::LoadedPlugin& plugin = manager.Load(PLUGIN_GOOD);

    // The order is part of the contract: the factory describes itself and names its requirements
    // before doPreLoad and load, so a refusal on those grounds comes before the plug-in does any
    // work.
    EXPECT_EQ(probe.Calls(), "construct,describe,getRequiredPlugins,doPreLoad,load");
    // The pointer handed to load is the manager itself, passed as void*.
    EXPECT_EQ(probe.Host(), &manager);
    EXPECT_EQ(plugin.path, PLUGIN_GOOD);
    EXPECT_EQ(plugin.name, "TestGood");
    EXPECT_EQ(plugin.description, L"test plug-in TestGood");
    EXPECT_EQ(plugin.requiredPlugins, std::vector<std::wstring>{L"OrbScripting"});
    // A null factory must end the test here, since the next lines dereference it.
    ASSERT_NE(plugin.factory, nullptr);
    EXPECT_TRUE(plugin.factory->isLoaded());
    EXPECT_EQ(plugin.factory->preLoadCount(), 1);
    EXPECT_TRUE(manager.HasPlugin(L"TestGood"));
    // Two entries: the built-in one from the fixture at index 0, with an empty path as it comes
    // from no file, and then the loaded one.
    ASSERT_EQ(manager.GetPlugins().size(), 2u);
    EXPECT_EQ(manager.GetPlugins()[0].name, "OrbScripting");
    EXPECT_TRUE(manager.GetPlugins()[0].path.empty());

    // The plug-in's load reached the session's script engine.
    const auto* engine = LumoCore::SessionMgr::Instance().GetShell()->GetScriptEngine();
    EXPECT_EQ(engine->GetModules().size(), engineModules + 1);
    EXPECT_NE(engine->FindModule("TestGood"), nullptr);
}

TEST_F(PluginManagerTest, RequiredPluginMustBeBuiltInOrLoadedBefore) {
    PluginProbe dependent(PLUGIN_DEPENDENT);
    // The first attempt comes before TestGood is loaded. The record ends at getRequiredPlugins,
    // which shows that the check runs before doPreLoad and load.
    EXPECT_EQ(FailureReason(PLUGIN_DEPENDENT),
              "it requires the plug-in 'TestGood', which is not loaded");
    EXPECT_EQ(dependent.Calls(), "construct,describe,getRequiredPlugins");
    EXPECT_EQ(dependent.LiveFactories(), 0) << "the refused factory was not deleted";

    manager.Load(PLUGIN_GOOD);
    // The same file loads now that its requirement is met, so an earlier refusal does not bar a
    // later attempt.
    const auto& plugin = manager.Load(PLUGIN_DEPENDENT);
    EXPECT_EQ(plugin.name, "TestDependent");
    EXPECT_EQ(plugin.requiredPlugins, (std::vector<std::wstring>{L"OrbScripting", L"TestGood"}));
}

// This test uses no fixture, because the fixture would add the built-in OrbScripting whose absence
// is tested.
TEST(PluginManagerWithoutBuiltins, RefusesAPluginThatNeedsTheScriptEngine) {
    PluginManager manager;
    try {
        manager.Load(PLUGIN_GOOD);
        FAIL() << "loaded without OrbScripting";
    } catch (const PluginLoadError& error) {
        EXPECT_EQ(error.reason(), "it requires the plug-in 'OrbScripting', which is not loaded");
    }
    EXPECT_TRUE(manager.GetPlugins().empty());
}

TEST_F(PluginManagerTest, SurvivesEveryBadLibraryWithItsReason) {
    struct Case {
        const char* path;
        const char* reason;
        const char* calls; // what the plug-in saw before it was refused
    };
    // The calls show how far each load came. A library without an entry point records nothing, a
    // throwing describe stops before getRequiredPlugins, and the last two get as far as load, one
    // throwing and one returning 3. An exception's text follows the name of the failed step, while
    // a nonzero result is reported as a number.
    const Case cases[] = {
        {PLUGIN_NO_ENTRY, "the library has no RegisterPlugin entry point", ""},
        {PLUGIN_NULL_FACTORY, "RegisterPlugin returned no factory", "RegisterPlugin"},
        {PLUGIN_THROWING_DESCRIBE, "describe failed: no description to give", "construct,describe"},
        {PLUGIN_THROWING_LOAD, "load failed: the module cannot be built",
         "construct,describe,getRequiredPlugins,doPreLoad,load"},
        {PLUGIN_FAILING_LOAD, "load returned 3",
         "construct,describe,getRequiredPlugins,doPreLoad,load"},
    };
    for (const auto& c : cases) {
        // Adds the library's path to failures inside FailureReason, whose line numbers are the
        // same for each case.
        SCOPED_TRACE(c.path);
        PluginProbe probe(c.path);
        EXPECT_EQ(FailureReason(c.path), c.reason);
        EXPECT_EQ(probe.Calls(), c.calls);
        EXPECT_EQ(probe.LiveFactories(), 0) << "the refused factory was not deleted";
    }
    // The host goes on: a good plug-in still loads.
    EXPECT_EQ(manager.Load(PLUGIN_GOOD).name, "TestGood");
}

TEST_F(PluginManagerTest, RefusesFilesThatAreNoLibraries) {
    // The process number in the name keeps test programs running at the same time out of each
    // other's folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("lumocore-plugin-test-" + std::to_string(testplatform::ProcessId()));
    std::filesystem::create_directories(dir);
    const auto text = (dir / "notes.so").string();
    std::ofstream(text) << "this is a text file, not a library\n";

    EXPECT_EQ(FailureReason((dir / "missing.so").string()), "no such file");
    EXPECT_EQ(FailureReason(dir.string()), "it is a directory, not a library");
    EXPECT_EQ(FailureReason(""), "no file name given");
    // The loader's own words say why the text file is no library.
    const std::string reason = FailureReason(text);
    // The loader's wording differs between systems, so only the file name is looked for in it.
    EXPECT_NE(reason.find("notes.so"), std::string::npos) << reason;
    EXPECT_FALSE(reason.empty());

    std::filesystem::remove_all(dir);
}

// Names are UTF-8 on every system: a plug-in in a folder whose name has non-ASCII letters loads
// (on Windows only through the UTF-16 form of the name).
TEST_F(PluginManagerTest, LoadsFromAFolderWhoseNameHasNonAsciiLetters) {
    const auto scratch = testplatform::MakeScratchFolder("lumocore-plugin-test-");
    const auto folder = scratch / std::filesystem::path(u8"plug-ins \u00e9\u00ff");
    std::filesystem::create_directories(folder);
    const auto copy = folder / std::filesystem::path(PLUGIN_GOOD).filename();
    std::filesystem::copy_file(PLUGIN_GOOD, copy);
    // u8string gives char8_t characters, which do not convert to std::string, so the bytes are
    // copied one by one and stay UTF-8.
    const std::u8string name = copy.u8string();
    const std::string path(name.begin(), name.end());

    EXPECT_EQ(manager.Load(path).name, "TestGood");
    // The refusal path must keep the non-ASCII name too: FailureReason compares the error's path
    // and message with these same bytes.
    EXPECT_EQ(FailureReason(path + ".missing"), "no such file");

    // A loaded library cannot be removed on every system; what stays is in the scratch folder.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

// A library the plug-in depends on that the loader cannot find is named, so that the message
// does not read as if the plug-in itself were missing.
TEST_F(PluginManagerTest, NamesALibraryThePluginNeedsThatIsNotFound) {
    const std::string reason = FailureReason(PLUGIN_MISSING_DEPENDENCY);
    EXPECT_NE(reason.find(ABSENT_LIBRARY), std::string::npos) << reason;
}

TEST_F(PluginManagerTest, RefusesASecondPluginOfTheSameName) {
    PluginProbe probe(PLUGIN_GOOD);
    manager.Load(PLUGIN_GOOD);
    // The path is the same as before, but the refusal is by the plug-in's name.
    EXPECT_EQ(FailureReason(PLUGIN_GOOD), "a plug-in named 'TestGood' is already loaded");
    // The probe's reset leaves this count alone, so 1 also means that managers of earlier tests
    // deleted their factories.
    EXPECT_EQ(probe.LiveFactories(), 1) << "only the first factory stays";
}

TEST_F(PluginManagerTest, BuiltinPluginsNeedADistinctName) {
    EXPECT_THROW(manager.AddBuiltinPlugin("OrbScripting", L"again"), std::invalid_argument);
    EXPECT_THROW(manager.AddBuiltinPlugin("", L"nameless"), std::invalid_argument);
    EXPECT_EQ(manager.GetPlugins().size(), 1u);
}

#if defined(_WIN32)

// A scratch folder as a \\?\ path, and a copy of the good plug-in in it under a given name.
class WindowsPluginNames : public PluginManagerTest {
protected:
    WindowsPluginNames()
        : scratch(testplatform::MakeScratchFolder("lumocore-plugin-names-")),
          prefixed(L"\\\\?\\" + std::filesystem::absolute(scratch).wstring()) {}
    ~WindowsPluginNames() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    static std::string Utf8(const std::filesystem::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }
    // Copies the good plug-in to folder\\name (a \\?\ path) and returns that path.
    static std::wstring CopyOfGood(const std::wstring& folder, const std::wstring& name) {
        const std::wstring copy = folder + L"\\" + name;
        EXPECT_TRUE(CopyFileW(std::filesystem::absolute(PLUGIN_GOOD).c_str(), copy.c_str(), TRUE))
            << GetLastError();
        return copy;
    }

    std::filesystem::path scratch;
    std::wstring prefixed;
};

// \\?\ and \\.\ paths are full paths as they are; \\?\ is how a name of more than MAX_PATH
// characters is reached.
TEST_F(WindowsPluginNames, LoadsThroughPrefixedPathsAlsoPastMaxPath) {
    std::wstring deep = prefixed;
    while (deep.size() <= MAX_PATH) {
        deep += L"\\" + std::wstring(60, L'd');
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
    }
    const std::wstring good = std::filesystem::absolute(PLUGIN_GOOD).wstring();
    const std::wstring paths[] = {
        L"\\\\?\\" + good,
        L"\\\\.\\" + good,
        CopyOfGood(prefixed, L"copy.dll"),
        CopyOfGood(deep, L"far-down.dll"),
    };
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(Utf8(path));
        PluginManager own; // each path loads TestGood once
        own.AddBuiltinPlugin("OrbScripting", L"the script engine");
        EXPECT_EQ(own.Load(Utf8(path)).name, "TestGood");
    }
}

// The loader appends ".dll" to a name without an extension; the file named is the one opened.
TEST_F(WindowsPluginNames, OpensTheNamedFileAndNoOtherWithTheExtensionAdded) {
    CopyOfGood(prefixed, L"plug.dll");
    std::ofstream(scratch / "plug") << "not a library\n";
    const std::string plain = Utf8(scratch / "plug");
    for (const std::string& path : {plain, plain + "."}) {
        SCOPED_TRACE(path);
        // The system's words about the text file, which no longer loads as plug.dll.
        EXPECT_NE(FailureReason(path).find(path), std::string::npos);
    }
    EXPECT_EQ(FailureReason(Utf8(prefixed + L"\\plug")),
              "a library without an extension in its name cannot be opened through a \\\\?\\ "
              "path (the system would open the name with \".dll\" appended)");
    EXPECT_EQ(manager.Load(Utf8(scratch / "plug.dll")).name, "TestGood");
}

// One level down, the library that is not found is named with the one that needs it.
TEST_F(PluginManagerTest, NamesAMissingLibraryWithTheLibraryThatNeedsIt) {
    EXPECT_EQ(FailureReason(PLUGIN_MISSING_INDIRECTLY),
              std::string("the library '") + MIDDLE_LIBRARY + "' it needs depends on '" +
                  ABSENT_LIBRARY +
                  "', which is not in the plug-in's folder, the program's folder or the system "
                  "folder (error 126)");
}

#endif

} // namespace
