/*
 * Checks how AScriptEngine takes in modules: RegisterModule stores a share of the module, then
 * calls the OnModuleRegistered hook, and drops the entry again if the hook throws. Derived engines
 * stand at that hook, one recording what it is offered and one refusing it. Share counts and a
 * weak pointer show who still holds a module at each point.
 */
#include <lumocore/AScriptEngine.h>
#include <lumocore/OrbServiceSet.h>
#include <orbcommands/OrbStrongModule.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using LumoCore::AScriptEngine;

// A module needs an init function and a description function; these two do nothing, as the tests
// only look at names and ownership.
void NoInit(OrbStrongModule&) {}
std::wstring NoExtraDescription() {
    return L"";
}

// Returns the only share of a new module, so any further count in a test comes from the engine.
// Only the short name matters to FindModule.
std::shared_ptr<OrbStrongModule> MakeModule(const std::string& shortName) {
    return std::make_shared<OrbStrongModule>("Module_" + shortName, L"a module", shortName, &NoInit,
                                             &NoExtraDescription);
}

// Records what the engine offers to its scripts.
class RecordingEngine : public AScriptEngine {
public:
    std::vector<std::string> offered;
    std::vector<long> useCountsSeen;

protected:
    void OnModuleRegistered(const ModuleEntry& entry) override {
        offered.push_back(entry.module->GetShortName());
        // The entry arrives by reference, so reading the count here adds no share of its own.
        useCountsSeen.push_back(entry.module.use_count());
    }
};

TEST(ScriptEngine, KeepsAShareOfEachModuleAndOffersIt) {
    RecordingEngine engine;
    auto hoops = MakeModule("Hoops");
    // A weak pointer adds no share, so it can tell whether the module is alive without keeping it
    // so.
    std::weak_ptr<OrbStrongModule> watch = hoops;
    engine.RegisterModule(hoops, &OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection);
    // The module is a temporary and the engine's share alone keeps it. A null service function is
    // accepted, unlike a null module.
    engine.RegisterModule(MakeModule("Other"), nullptr);

    EXPECT_EQ(engine.offered, (std::vector<std::string>{"Hoops", "Other"}));
    // Offered after the engine took its share: the caller's and the engine's.
    EXPECT_EQ(engine.useCountsSeen.front(), 2);

    // Drops the caller's share, leaving the engine as the only owner.
    hoops.reset();
    ASSERT_FALSE(watch.expired()) << "the engine did not keep the module";
    ASSERT_EQ(engine.GetModules().size(), 2u);
    EXPECT_EQ(engine.GetModules()[0].services,
              &OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection);
    EXPECT_EQ(engine.FindModule("Hoops"), watch.lock().get());
    EXPECT_EQ(engine.FindModule("Missing"), nullptr);
}

TEST(ScriptEngine, TheLatestModuleOfAShortNameIsTheOneFound) {
    AScriptEngine engine;
    engine.RegisterModule(MakeModule("Hoops"), nullptr);
    auto newer = MakeModule("Hoops");
    engine.RegisterModule(newer, nullptr);
    // Both modules stay in the list, but the search by short name gives the later one, so
    // registering again replaces what scripts find without removing the older module.
    EXPECT_EQ(engine.FindModule("Hoops"), newer.get());
    EXPECT_EQ(engine.GetModules().size(), 2u);
}

TEST(ScriptEngine, RefusesANullModule) {
    RecordingEngine engine;
    EXPECT_THROW(engine.RegisterModule(nullptr, nullptr), std::invalid_argument);
    EXPECT_TRUE(engine.GetModules().empty());
    // The null is refused before the hook runs, so a derived engine need not check for it.
    EXPECT_TRUE(engine.offered.empty());
}

// An engine that cannot offer a module to its scripts.
class RefusingEngine : public AScriptEngine {
protected:
    void OnModuleRegistered(const ModuleEntry& entry) override {
        // Thrown after the engine has stored the entry, so RegisterModule has to undo that and let
        // the exception through.
        throw std::runtime_error("cannot offer " + entry.module->GetShortName());
    }
};

TEST(ScriptEngine, AModuleThatCannotBeOfferedIsNotKept) {
    RefusingEngine engine;
    auto hoops = MakeModule("Hoops");
    EXPECT_THROW(engine.RegisterModule(hoops, nullptr), std::runtime_error);
    EXPECT_TRUE(engine.GetModules().empty());
    EXPECT_EQ(engine.FindModule("Hoops"), nullptr);
    // One share is the local variable's; a second would mean a leftover entry or copy.
    EXPECT_EQ(hoops.use_count(), 1) << "the engine kept a share of a module it did not offer";
}

TEST(ServiceSet, TheApplicationHasOneCollection) {
    auto* collection = OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection();
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection, OrbServiceSetCollectionKelvoApplication::GetServiceSetCollection());
    // The function returns a base pointer, so the cast checks that the object behind it is of the
    // application's own type.
    EXPECT_NE(dynamic_cast<OrbServiceSetCollectionKelvoApplication*>(collection), nullptr);
}

} // namespace
