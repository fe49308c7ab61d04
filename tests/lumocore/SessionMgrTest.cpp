/*
 * Checks the process-wide session, its documents and shell, and the defaults of the plug-in
 * factory base class. The session is a single object that outlives each test, so SessionTest
 * closes the documents and gives the shell its own engine back after every test that uses it. The
 * factory test touches no session and goes without that fixture.
 */
#include <lumocore/AScriptEngine.h>
#include <lumocore/PluginFactory.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>

#include <gtest/gtest.h>

namespace {

using LumoCore::SessionMgr;

class SessionTest : public ::testing::Test {
protected:
    // Runs even when a test stops at a failed ASSERT, so neither open documents nor a borrowed
    // engine reach the next test.
    void TearDown() override {
        SessionMgr::Instance().CloseAllDocuments();
        SessionMgr::Instance().GetShell()->SetScriptEngine(nullptr);
    }
};

TEST_F(SessionTest, OneSessionForTheProcess) {
    EXPECT_EQ(&SessionMgr::Instance(), &SessionMgr::Instance());
    EXPECT_NE(SessionMgr::Instance().GetShell(), nullptr);
    EXPECT_EQ(SessionMgr::Instance().GetShell(), SessionMgr::Instance().GetShell());
}

TEST_F(SessionTest, TheNewestDocumentIsCurrentUntilAllAreClosed) {
    auto& session = SessionMgr::Instance();
    // Starts from a known state, as code run earlier in the process may have left documents open.
    session.CloseAllDocuments();
    EXPECT_EQ(session.GetActiveDocument(), nullptr);

    auto* first = session.NewDocument(L"first");
    EXPECT_EQ(session.GetActiveDocument(), first);
    auto* second = session.NewDocument(L"second");
    EXPECT_EQ(session.GetActiveDocument(), second);
    EXPECT_EQ(second->GetName(), L"second");
    // Opening the second document must leave the first one valid, so its pointer is used again
    // here.
    EXPECT_EQ(first->GetName(), L"first");
    EXPECT_EQ(second->GetActiveView(), nullptr) << "a new document has no view";

    session.CloseAllDocuments();
    EXPECT_EQ(session.GetActiveDocument(), nullptr);
}

TEST_F(SessionTest, TheShellAlwaysHasAScriptEngine) {
    auto* shell = SessionMgr::Instance().GetShell();
    auto* own = shell->GetScriptEngine();
    ASSERT_NE(own, nullptr);

    // The shell is given a plain pointer to this local object, so it must be reset before the test
    // body ends; TearDown would come only after the engine is destroyed.
    LumoCore::AScriptEngine hostEngine;
    shell->SetScriptEngine(&hostEngine);
    EXPECT_EQ(shell->GetScriptEngine(), &hostEngine);
    // Null does not leave the shell without an engine: it goes back to the very one it had at
    // first, which was kept meanwhile.
    shell->SetScriptEngine(nullptr);
    EXPECT_EQ(shell->GetScriptEngine(), own);
}

// A factory as a plug-in writes one: the protected parts reached from the derived class.
class SampleFactory : public LumoCore::AScriptModulePluginFactory {
public:
    // The name is set on construction but the description only in describe, so a factory has an
    // empty description until that is called.
    SampleFactory() { pluginInfo.setName("Sample"); }
    void describe() override { setDescription(L"sample plug-in"); }
    // doPreLoad is protected in the base class, so the test needs this public way in.
    void PreLoad() { doPreLoad(); }
};

TEST(PluginFactoryBase, DefaultsAndDescription) {
    SampleFactory factory;
    EXPECT_EQ(factory.getPluginInfo().getName(), "Sample");
    EXPECT_TRUE(factory.getPluginInfo().getDescription().empty());
    factory.describe();
    EXPECT_EQ(factory.getPluginInfo().getDescription(), L"sample plug-in");
    EXPECT_EQ(factory.queryValue(), 0);
    EXPECT_TRUE(factory.getRequiredPlugins().empty());
    EXPECT_FALSE(factory.isLoaded());
    EXPECT_EQ(factory.preLoadCount(), 0);
    factory.PreLoad();
    EXPECT_EQ(factory.preLoadCount(), 1);
    // The base load accepts a null host, returns 0 for success and sets the loaded flag; doPreLoad
    // only raises its own counter.
    EXPECT_EQ(factory.load(nullptr), 0);
    EXPECT_TRUE(factory.isLoaded());
}

} // namespace
