// Allocation failures. Every command of the module, the module build and a factory load are
// run with the 1st, 2nd, 3rd, ... allocation failing until a run makes no allocation that
// could fail. After each failed run: the failure arrived as std::bad_alloc, or, inside a
// graphics call, as the graphics system's documented conversion of it (a fatal "out of memory"
// report, the call then doing nothing); no segment is open; the return value is false or
// unchanged; nothing allocated is left behind; and the next run gives the normal result and
// leaves the graphics system as a normal run does.
#include "FailingAllocator.h"

#include "plugin/HoopsScriptStrongCommands.h"
#include "plugin/PluginEntryPoints.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <lumocore/AScriptEngine.h>
#include <lumocore/SessionMgr.h>
#include <lumocore/Shell.h>
#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbviz/View3DAdapterHoops.h>
#include <orbviz/View3DHoops.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run gave, in a form that compares and prints: "bool true", "text ...",
// "throws std::runtime_error: ...".
std::string Describe(const std::shared_ptr<WeakValue>& value) {
    if (!value) {
        return "nothing";
    }
    if (const bool* flag = value->AsBool()) {
        return *flag ? "bool true" : "bool false";
    }
    if (const std::wstring* text = value->AsWText()) {
        std::string narrow = "text ";
        for (const wchar_t c : *text) {
            narrow += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        return narrow;
    }
    return std::string("value of kind ") + WeakValue::KindName(value->GetKind());
}

// An outcome holds no allocation of its own, so that counting what a run left allocated
// is not disturbed by the record of the run.
struct Outcome {
    bool threw = false;
    bool badAlloc = false;
    char text[4096] = {}; // Describe() of the result, or the exception

    void Set(const char* value) { std::snprintf(text, sizeof text, "%s", value); }
    void Append(const char* value) {
        const std::size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "%s", value);
    }
    std::string Text() const { return text; }
};

template <class Body> Outcome Attempt(Body&& body) {
    Outcome outcome;
    try {
        outcome.Set(body().c_str());
    } catch (const std::bad_alloc&) {
        outcome.threw = true;
        outcome.badAlloc = true;
        outcome.Set("throws std::bad_alloc");
    } catch (const std::exception& error) {
        outcome.threw = true;
        outcome.Set("throws ");
        outcome.Append(typeid(error).name());
        outcome.Append(": ");
        outcome.Append(error.what());
    }
    return outcome;
}

// The graphics system's reports while a run goes on; a report of an allocation failure inside
// a graphics call is how such a failure shows when it does not leave as an exception. The log
// keeps counts and the first other report in a fixed buffer: it allocates nothing itself.
class ReportLog {
public:
    ReportLog() {
        hoops::SetErrorHandler([this](const hoops::Report& report) { Record(report); });
    }
    ~ReportLog() { hoops::SetErrorHandler(nullptr); }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    void Clear() {
        m_outOfMemory = 0;
        m_other = 0;
        m_firstOther[0] = '\0';
    }
    bool Empty() const { return m_outOfMemory == 0 && m_other == 0; }
    // At least one report since Clear(), and every one an out-of-memory report.
    bool OnlyOutOfMemory() const { return m_outOfMemory > 0 && m_other == 0; }
    std::string Text() const {
        return std::to_string(m_outOfMemory) + " out-of-memory reports, " +
               std::to_string(m_other) + " others" +
               (m_other > 0 ? std::string(", the first: ") + m_firstOther : std::string());
    }

private:
    void Record(const hoops::Report& report) {
        if (report.severity == hoops::Report::Severity::Fatal &&
            report.message == "out of memory") {
            ++m_outOfMemory;
            return;
        }
        if (m_other++ == 0) {
            std::snprintf(m_firstOther, sizeof m_firstOther, "%s: %s", report.function.c_str(),
                          report.message.c_str());
        }
    }

    int m_outOfMemory = 0;
    int m_other = 0;
    char m_firstOther[512] = {};
};

// The outcome of body, marked when it leaves allocations behind.
Outcome AttemptCountingLeftovers(const std::function<Outcome()>& body) {
    const std::int64_t live = allocfail::LiveAllocations();
    Outcome outcome = body();
    // Measured before anything else allocates: the run's own leftovers.
    const std::int64_t left = allocfail::LiveAllocations() - live;
    if (left != 0) {
        char note[80];
        std::snprintf(note, sizeof note, " [leaves %lld allocations behind]",
                      static_cast<long long>(left));
        outcome.Append(note);
    }
    return outcome;
}

// Runs attempt with the n-th allocation failing, n = 1, 2, ..., until a run triggers no
// failure. afterFailure(n, outcome) checks the state a failed run left. Returns the number of
// failed runs.
int FailEachAllocationInTurn(const std::function<Outcome()>& attempt,
                             const std::function<void(std::int64_t, const Outcome&)>& afterFailure,
                             Outcome& lastOutcome) {
    int failures = 0;
    for (std::int64_t n = 1;; ++n) {
        Outcome outcome;
        bool triggered = false;
        {
            allocfail::ScopedFailure failure(n);
            outcome = attempt();
            triggered = allocfail::Triggered();
        }
        if (!triggered) {
            lastOutcome = outcome;
            return failures;
        }
        ++failures;
        afterFailure(n, outcome);
        if (::testing::Test::HasFatalFailure() || failures > 100000) {
            ADD_FAILURE() << "giving up after allocation " << n;
            return failures;
        }
    }
}

// A scratch folder, removed at the end of the test.
class ScratchFolder {
public:
    ScratchFolder() : m_path(testplatform::MakeScratchFolder("lumo-alloc-")) {}
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AllocationFailureTest;

// A command of the module with its named arguments (named, so that the same values can be set
// into a command object directly). A case may prepare the session first.
struct CommandCase {
    const char* label;
    const char* command;
    std::function<CommandCall(AllocationFailureTest&)> call;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.label;
}

class AllocationFailureTest : public ::testing::Test {
public:
    static LumoCore::SessionMgr& Session() { return LumoCore::SessionMgr::Instance(); }

    void SetUp() override {
        Session().CloseAllDocuments();
        hoops::Reset();
        // The reports go to the log, not to the display.
        HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
        reports = std::make_unique<ReportLog>();
        view = std::make_shared<Lumo::HOOPS::View3DHoops>();
        view->LoadBuiltinScene();
        Session().NewDocument(L"alloc")->SetActiveView(view);
        module = CreateAndInitHoopsScriptStrongCommands();
    }

    void TearDown() override {
        reports.reset();
        Session().CloseAllDocuments();
        view.reset();
    }

    // What the graphics system holds that a command can change, and the saved file.
    std::string Snapshot() const {
        const HC_KEY picture = view->GetPictureKey();
        std::ostringstream out;
        out << "rendering: " << hoops::ShowRenderingOptions(picture) << "\n"
            << "heuristics: " << hoops::ShowHeuristics(picture) << "\n"
            << "driver: " << hoops::ShowDriverOptions(picture) << "\n"
            << "line weight: " << hoops::ShowLineWeight(picture).value_or(-1) << "\n"
            << "system: " << hoops::ShowSystemOptions() << "\n"
            << "contents: " << hoops::WriteMetafileText(picture) << "\n";
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path())) {
            out << "file " << entry.path().filename() << ": " << ReadFile(entry.path()) << "\n";
        }
        return out.str();
    }

    std::wstring SavePath() const { return (scratch.Path() / "scene.hmf").wstring(); }

    std::unique_ptr<ReportLog> reports;
    std::shared_ptr<Lumo::HOOPS::View3DHoops> view;
    std::shared_ptr<OrbStrongModule> module;
    ScratchFolder scratch;
};

CommandCall Named(const char* name, std::shared_ptr<WeakValue> value) {
    CommandCall call;
    call.named.emplace_back(name, std::move(value));
    return call;
}

class EveryCommandTest : public AllocationFailureTest,
                         public ::testing::WithParamInterface<CommandCase> {
protected:
    // A fresh command object of the module with the case's values set, as the infrastructure
    // sets them.
    std::shared_ptr<CommandBase> MakeCommand(const CommandCall& call) {
        const CommandRegistration* registration = module->FindCommand(GetParam().command);
        if (registration == nullptr) {
            throw std::logic_error("no such command");
        }
        std::shared_ptr<CommandBase> command = registration->create();
        for (const auto& [name, value] : call.named) {
            const std::shared_ptr<PropertyImplBase> property = command->FindProperty(name);
            if (!property || !property->SetFrom(value)) {
                throw std::logic_error("cannot set " + name);
            }
        }
        return command;
    }
    static std::string ReturnValueOf(CommandBase& command) {
        std::shared_ptr<WeakValue> value;
        command.GetReflectionInfo().GetReturnValue()->GetInto(value);
        return Describe(value);
    }
};

// Through the infrastructure's run-by-name path: the exception, the open segments, what is
// left allocated, and the next run.
TEST_P(EveryCommandTest, RunByNameWithEachAllocationFailing) {
    const CommandCall call = GetParam().call(*this);
    const auto run = [&] {
        return Attempt(
            [&] { return Describe(RunCommandByName(*module, GetParam().command, call)); });
    };
    // A first run makes what the libraries make once, and gives the normal result and state.
    const Outcome normal = run();
    const std::string normalState = Snapshot();
    ASSERT_TRUE(reports->Empty()) << reports->Text();

    int converted = 0;
    Outcome last;
    const int failures = FailEachAllocationInTurn(
        [&] {
            reports->Clear();
            return AttemptCountingLeftovers(run);
        },
        [&](std::int64_t n, const Outcome& outcome) {
            SCOPED_TRACE("allocation " + std::to_string(n) + ": " + outcome.Text());
            EXPECT_EQ(outcome.Text().find("allocations behind"), std::string::npos);
            EXPECT_EQ(hoops::OpenDepth(), 0);
            if (!outcome.badAlloc) {
                // Inside a graphics call: reported, and the call did nothing; the run goes on
                // with what it is given then.
                EXPECT_TRUE(reports->OnlyOutOfMemory()) << reports->Text();
                ++converted;
            } else {
                // A run that left as bad_alloc changed nothing a normal run would not: the
                // graphics system holds what it held, and a saved file is still the old one.
                EXPECT_EQ(Snapshot(), normalState);
            }
            reports->Clear();
            const Outcome again = run();
            EXPECT_EQ(again.Text(), normal.Text());
            EXPECT_TRUE(reports->Empty()) << reports->Text();
            EXPECT_EQ(Snapshot(), normalState);
        },
        last);
    EXPECT_GT(failures, 0);
    EXPECT_EQ(last.Text(), normal.Text());
    RecordProperty("failed_runs", failures);
    RecordProperty("reported_by_the_graphics_system", converted);
}

// On one command object: a failed run leaves a success flag false, and a text return value
// as it was before the run.
TEST_P(EveryCommandTest, ReturnValueAfterAFailedRun) {
    const CommandCall call = GetParam().call(*this);
    const std::shared_ptr<CommandBase> command = MakeCommand(call);
    const auto run = [&] {
        return Attempt([&] {
            command->Run();
            return std::string("ran");
        });
    };
    run();
    const std::string normalValue = ReturnValueOf(*command);
    const bool isFlag = normalValue.rfind("bool ", 0) == 0;

    Outcome last;
    FailEachAllocationInTurn(
        [&] {
            reports->Clear();
            return run();
        },
        [&](std::int64_t n, const Outcome& outcome) {
            SCOPED_TRACE("allocation " + std::to_string(n) + ": " + outcome.Text());
            EXPECT_EQ(hoops::OpenDepth(), 0);
            const std::string value = ReturnValueOf(*command);
            if (outcome.badAlloc) {
                EXPECT_EQ(value, isFlag ? "bool false" : normalValue);
            } else {
                EXPECT_TRUE(reports->OnlyOutOfMemory()) << reports->Text();
            }
            // The next failed run starts from what a normal run leaves.
            run();
            EXPECT_EQ(ReturnValueOf(*command), normalValue);
        },
        last);
    EXPECT_EQ(ReturnValueOf(*command), normalValue);
}

// The render id of the built-in scene's deepest node: the run opens segments below the picture.
CommandCall DeepestRenderId(AllocationFailureTest& test) {
    return Named("renderid",
                 WeakValue::MakeIdList(test.view->GetHoopsAdapter()->GetRenderIds().back()));
}

// A render id whose element was deleted behind the viewer's back: the run fails after it
// opened segments, with its own error.
CommandCall StaleRenderId(AllocationFailureTest& test) {
    const std::vector<std::uint64_t> id = test.view->GetHoopsAdapter()->GetRenderIds().back();
    HC_Delete_By_Key(static_cast<HC_KEY>(id.back()));
    return Named("renderid", WeakValue::MakeIdList(id));
}

INSTANTIATE_TEST_SUITE_P(
    Module, EveryCommandTest,
    ::testing::Values(
        CommandCase{"SaveHMF", "SaveHMF",
                    [](AllocationFailureTest& t) {
                        return Named("filename", WeakValue::MakeWText(t.SavePath()));
                    }},
        CommandCase{"ShowSystemOpts", "ShowSystemOpts", [](auto&) { return CommandCall{}; }},
        CommandCase{"ValidateRenderId", "ValidateRenderId", DeepestRenderId},
        CommandCase{"ValidateRenderIdStale", "ValidateRenderId", StaleRenderId},
        CommandCase{"Version", "Version", [](auto&) { return CommandCall{}; }},
        CommandCase{"setAntiAlias", "setAntiAlias",
                    [](auto&) { return Named("on", WeakValue::MakeBool(true)); }},
        CommandCase{"setShadowOn", "setShadow",
                    [](auto&) { return Named("on", WeakValue::MakeBool(true)); }},
        CommandCase{"setShadowOff", "setShadow",
                    [](auto&) { return Named("on", WeakValue::MakeBool(false)); }},
        CommandCase{"ShowErrors", "ShowErrors",
                    [](auto&) { return Named("on", WeakValue::MakeBool(false)); }},
        CommandCase{"SetRenderingOpts", "SetRenderingOpts",
                    [](auto&) {
                        return Named("options", WeakValue::MakeWText(L"no lighting interpolation"));
                    }},
        CommandCase{"ShowDriverOpts", "ShowDriverOpts", [](auto&) { return CommandCall{}; }},
        CommandCase{"SetHeuristics", "SetHeuristics",
                    [](auto&) {
                        return Named("options",
                                     WeakValue::MakeWText(L"backplane culling, quick moves = xor"));
                    }},
        CommandCase{"SetLineWidth", "SetLineWidth",
                    [](auto&) { return Named("width", WeakValue::MakeInteger(3)); }}),
    [](const auto& info) { return std::string(info.param.label); });

// Building the module: each failure leaves nothing behind, and the next build is whole.
TEST_F(AllocationFailureTest, ModuleBuild) {
    const auto build = [] {
        return Attempt([] {
            const std::shared_ptr<OrbStrongModule> built = CreateAndInitHoopsScriptStrongCommands();
            return std::to_string(built->GetRegistrations().size()) + " registrations";
        });
    };
    const Outcome normal = build();
    ASSERT_EQ(normal.Text(), "11 registrations");
    Outcome last;
    const int failures =
        FailEachAllocationInTurn([&] { return AttemptCountingLeftovers(build); },
                                 [&](std::int64_t n, const Outcome& outcome) {
                                     SCOPED_TRACE("allocation " + std::to_string(n));
                                     EXPECT_EQ(outcome.Text(), "throws std::bad_alloc");
                                     EXPECT_EQ(build().Text(), normal.Text());
                                 },
                                 last);
    EXPECT_GT(failures, 11); // at least one allocation per command
    EXPECT_EQ(last.Text(), normal.Text());
}

// A factory's load: each failure leaves the factory not loaded, the engine without a module and
// nothing behind; a later load of the same factory hands over the whole module.
TEST_F(AllocationFailureTest, FactoryLoad) {
    LumoCore::Shell* shell = Session().GetShell();
    LumoCore::AScriptEngine engine;
    shell->SetScriptEngine(&engine);
    const auto load = [&](LumoCore::AScriptModulePluginFactory& factory) {
        return Attempt([&] {
            const int result = factory.load(nullptr);
            return "load " + std::to_string(result) + ", " +
                   std::to_string(engine.GetModules().size()) + " module(s), " +
                   (factory.isLoaded() ? "loaded" : "not loaded");
        });
    };
    {
        const std::unique_ptr<LumoCore::AScriptModulePluginFactory> warmUp(RegisterPlugin());
        ASSERT_EQ(load(*warmUp).Text(), "load 0, 1 module(s), loaded");
    }
    LumoCore::AScriptEngine fresh;
    shell->SetScriptEngine(&fresh);
    const std::unique_ptr<LumoCore::AScriptModulePluginFactory> factory(RegisterPlugin());
    Outcome last;
    const int failures = FailEachAllocationInTurn(
        [&] {
            return AttemptCountingLeftovers([&] {
                return Attempt([&] {
                    factory->load(nullptr);
                    return std::string("loaded");
                });
            });
        },
        [&](std::int64_t n, const Outcome& outcome) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            EXPECT_EQ(outcome.Text(), "throws std::bad_alloc");
            EXPECT_FALSE(factory->isLoaded());
            EXPECT_TRUE(fresh.GetModules().empty());
        },
        last);
    shell->SetScriptEngine(nullptr);
    EXPECT_GT(failures, 11);
    // This time the module stays: the engine holds it.
    EXPECT_EQ(last.Text().rfind("loaded", 0), 0U) << last.Text();
    ASSERT_EQ(fresh.GetModules().size(), 1U);
    EXPECT_EQ(fresh.GetModules().front().module->GetRegistrations().size(), 11U);
}

// RegisterPlugin itself reports an allocation failure as std::bad_alloc.
TEST_F(AllocationFailureTest, RegisterPlugin) {
    Outcome last;
    const int failures = FailEachAllocationInTurn(
        [] {
            return AttemptCountingLeftovers([] {
                return Attempt([] {
                    const std::unique_ptr<LumoCore::AScriptModulePluginFactory> f(RegisterPlugin());
                    return f->getPluginInfo().getName();
                });
            });
        },
        [](std::int64_t, const Outcome& outcome) {
            EXPECT_EQ(outcome.Text(), "throws std::bad_alloc");
        },
        last);
    EXPECT_GT(failures, 0);
    EXPECT_EQ(last.Text(), "LumoHoopsScriptCommands");
}

} // namespace
