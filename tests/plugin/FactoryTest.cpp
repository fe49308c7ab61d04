// The exported entry points and the plug-in factory: what the host learns from them, and the
// one hand-over of the command module to the script engine.
#include "plugin/PluginEntryPoints.h"

#include "FailingAllocator.h"

#include <lumocore/AScriptEngine.h>
#include <lumocore/OrbServiceSet.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <orbcommands/OrbStrongModule.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

using FactoryPtr = std::unique_ptr<LumoCore::AScriptModulePluginFactory>;

// Each test hands its modules to an engine of its own.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override { Shell()->SetScriptEngine(&engine); }
    void TearDown() override { Shell()->SetScriptEngine(nullptr); }
    static LumoCore::Shell* Shell() { return LumoCore::SessionMgr::Instance().GetShell(); }

    LumoCore::AScriptEngine engine;
};

TEST_F(FactoryTest, DescribesThePlugin) {
    FactoryPtr factory(RegisterPlugin());
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(dynamic_cast<Lumo::HOOPS::LumoHoopsScriptCommandsPluginFactory*>(factory.get()),
              nullptr);
    EXPECT_EQ(factory->getPluginInfo().getName(), "LumoHoopsScriptCommands");
    EXPECT_EQ(factory->getPluginInfo().getName(), std::string(GetScriptPluginName()));
    EXPECT_FALSE(factory->isLoaded());

    factory->describe();
    EXPECT_EQ(factory->getPluginInfo().getDescription(), L"HOOPS scripting module");
    EXPECT_EQ(factory->getRequiredPlugins(), std::vector<std::wstring>{L"OrbScripting"});
    EXPECT_EQ(factory->queryValue(), 0);
    EXPECT_TRUE(engine.GetModules().empty()); // describing loads nothing
}

TEST_F(FactoryTest, PlainExportsAnswerTheirFixedValues) {
    const char* name = GetScriptPluginName();
    EXPECT_STREQ(name, "LumoHoopsScriptCommands");
    EXPECT_EQ(GetScriptPluginName(), name); // the same static text every time
    EXPECT_EQ(QUENTARO_TBX5_INTERNAL_HoopsScriptCommandsPlugin(), 1);
}

TEST_F(FactoryTest, FirstLoadHandsOverOneModuleAndTheSecondDoesNothing) {
    FactoryPtr factory(RegisterPlugin());
    EXPECT_EQ(factory->load(nullptr), 0);
    EXPECT_TRUE(factory->isLoaded());
    ASSERT_EQ(engine.GetModules().size(), 1U);
    const LumoCore::AScriptEngine::ModuleEntry& entry = engine.GetModules().front();
    ASSERT_NE(entry.module, nullptr);
    EXPECT_EQ(entry.module->GetName(), "Hoops_ScriptStrongCommands");
    EXPECT_EQ(entry.module->GetRegistrations().size(), 11U);
    EXPECT_EQ(entry.services, &OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection);
    // The factory keeps no share of the module: the engine's is the only one.
    EXPECT_EQ(entry.module.use_count(), 1);

    const OrbStrongModule* first = entry.module.get();
    EXPECT_EQ(factory->load(nullptr), 0);
    ASSERT_EQ(engine.GetModules().size(), 1U);
    EXPECT_EQ(engine.GetModules().front().module.get(), first);
}

TEST_F(FactoryTest, EachRegisterPluginCallGivesAFactoryWithItsOwnModule) {
    FactoryPtr one(RegisterPlugin());
    FactoryPtr two(RegisterPlugin());
    ASSERT_NE(one.get(), two.get());
    EXPECT_FALSE(one->isLoaded());
    EXPECT_FALSE(two->isLoaded());

    one->load(nullptr);
    EXPECT_FALSE(two->isLoaded());
    two->load(nullptr);
    ASSERT_EQ(engine.GetModules().size(), 2U);
    EXPECT_NE(engine.GetModules()[0].module, engine.GetModules()[1].module);
}

// Every allocation of a load in turn fails: each failure leaves the factory not loaded, the
// engine without a module and nothing allocated behind, and a later load still succeeds.
TEST_F(FactoryTest, LoadThatThrowsLeavesTheFactoryUnloadedAndTheEngineUntouched) {
    ALLOCFAIL_REQUIRE_LIBRARY_ALLOCATIONS();
    {
        // Statics of the libraries are made on first use; make them before counting.
        LumoCore::AScriptEngine warmUp;
        Shell()->SetScriptEngine(&warmUp);
        FactoryPtr(RegisterPlugin())->load(nullptr);
        Shell()->SetScriptEngine(&engine);
    }
    FactoryPtr factory(RegisterPlugin());
    int failures = 0;
    for (std::int64_t n = 1;; ++n) {
        const std::int64_t live = allocfail::LiveAllocations();
        bool threw = false;
        {
            allocfail::ScopedFailure failure(n);
            try {
                factory->load(nullptr);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            if (!allocfail::Triggered()) {
                ASSERT_FALSE(threw);
                break;
            }
        }
        ASSERT_TRUE(threw) << "allocation " << n;
        ++failures;
        EXPECT_FALSE(factory->isLoaded()) << "allocation " << n;
        EXPECT_TRUE(engine.GetModules().empty()) << "allocation " << n;
        EXPECT_EQ(allocfail::LiveAllocations(), live) << "allocation " << n;
    }
    EXPECT_GT(failures, 11); // at least one allocation per command
    EXPECT_TRUE(factory->isLoaded());
    EXPECT_EQ(engine.GetModules().size(), 1U);
}

} // namespace
