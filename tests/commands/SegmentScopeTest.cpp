// Segments are closed on every path: a run that fails after it opened the picture segment
// (memory exhaustion, a graphics error turned into an exception) leaves nothing open, so later
// calls do not land in the picture.
#include "CommandFixture.h"

#include "FailingAllocator.h"

#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>

namespace {

using namespace commands_test;

// A command whose run opens the picture segment, with its arguments; ValidateRenderId is
// given the render id of the scene's deepest node, so that it opens segments below the picture.
struct SegmentCommand {
    const char* name;
    const char* command;
    std::function<CommandCall(const std::vector<std::uint64_t>& deepestId)> call;
};

void PrintTo(const SegmentCommand& command, std::ostream* out) {
    *out << command.name;
}

class SegmentScopeTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        view->LoadBuiltinScene();
        deepestId = view->GetHoopsAdapter()->GetRenderIds().back();
        ASSERT_GE(deepestId.size(), 2U);
    }
    std::vector<std::uint64_t> deepestId;
};

class AllocationFailureTest : public SegmentScopeTest,
                              public ::testing::WithParamInterface<SegmentCommand> {};

// Each allocation of the run fails in turn. Whatever the failure does to the run, no segment
// stays open afterwards. The trace stays off: it allocates inside the graphics calls.
TEST_P(AllocationFailureTest, NoSegmentStaysOpenWhenAnyAllocationOfTheRunFails) {
    ALLOCFAIL_REQUIRE_LIBRARY_ALLOCATIONS();
    // The system reports its own allocation failures; keep them off the display.
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    const CommandCall call = GetParam().call(deepestId);
    int failedRuns = 0;
    for (std::int64_t n = 1;; ++n) {
        bool threw = false;
        bool triggered = false;
        {
            allocfail::ScopedFailure failure(n);
            try {
                Run(GetParam().command, call);
            } catch (const std::exception&) {
                threw = true;
            }
            triggered = allocfail::Triggered();
        }
        ASSERT_EQ(hoops::OpenDepth(), 0) << "allocation " << n;
        if (!triggered) {
            break;
        }
        failedRuns += threw ? 1 : 0;
    }
    EXPECT_GT(failedRuns, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AllocationFailureTest,
    ::testing::Values(
        SegmentCommand{"setAntiAlias", "setAntiAlias", [](const auto&) { return Bool(true); }},
        SegmentCommand{"SetHeuristics", "SetHeuristics",
                       [](const auto&) { return Text(L"backplane culling, quick moves = xor"); }},
        SegmentCommand{"SetLineWidth", "SetLineWidth", [](const auto&) { return Int(2); }},
        SegmentCommand{"SetRenderingOpts", "SetRenderingOpts",
                       [](const auto&) { return Text(L"lighting interpolation, local viewer"); }},
        SegmentCommand{"setShadowOn", "setShadow", [](const auto&) { return Bool(true); }},
        SegmentCommand{"setShadowOff", "setShadow", [](const auto&) { return Bool(false); }},
        SegmentCommand{"ShowDriverOpts", "ShowDriverOpts",
                       [](const auto&) { return CommandCall{}; }},
        SegmentCommand{"ValidateRenderId", "ValidateRenderId",
                       [](const std::vector<std::uint64_t>& id) { return Ids(id); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A trace sink that fails at one line makes that graphics call throw once its work is done.
// Inside ValidateRenderId's guarded section the segment manager then closes what is open, and
// the same exception passes on.
TEST_F(SegmentScopeTest, ValidateRenderIdClosesEverythingWhenTheGuardedSectionThrows) {
    const HC_KEY model = static_cast<HC_KEY>(deepestId[0]);
    const HC_KEY last = static_cast<HC_KEY>(deepestId.back());
    const std::string failAt[] = {
        "HC_Show_Existence_By_Key(" + std::to_string(model) + ") -> 1", // in OpenSegment
        "HC_Show_Owner_By_Key(" + std::to_string(last) + ")",           // in IsValidKey
    };
    for (const std::string& line : failAt) {
        SCOPED_TRACE(line);
        Lines seen;
        bool failed = false;
        hoops::SetTraceSink([&](const std::string& traced) {
            seen.push_back(traced);
            if (!failed && traced.rfind(line, 0) == 0) {
                failed = true;
                throw std::runtime_error("trace writer failed");
            }
        });
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { Run("ValidateRenderId", Ids(deepestId)); }),
                  "trace writer failed");
        ASSERT_TRUE(failed);
        ASSERT_GE(seen.size(), 2U);
        EXPECT_EQ(seen.back(), Close()); // the picture, closed last
        EXPECT_EQ(hoops::OpenDepth(), 0);
    }
}

// An error handler that throws makes a graphics error leave the run; the picture segment is
// closed before it does.
TEST_F(SegmentScopeTest, GraphicsErrorThatThrowsLeavesThePictureClosed) {
    struct Case {
        const char* command;
        CommandCall call;
        const char* failing; // the call whose report throws
    };
    const Case cases[] = {
        {"SetRenderingOpts", Text(L"no such option"),
         "HC_Set_Rendering_Options(\"no such option\")"},
        {"SetHeuristics", Text(L"(("), "HC_Set_Heuristics(\"((\")"},
        {"SetLineWidth", Int(-1), "HC_Set_Line_Weight(-1)"},
    };
    HC_Define_System_Options("errors = off");
    hoops::SetErrorHandler([](const hoops::Report& report) {
        throw std::runtime_error("graphics error in " + report.function);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        StartTrace();
        EXPECT_THROW(Run(c.command, c.call), std::runtime_error);
        EXPECT_EQ(trace, (Lines{OpenPicture(), c.failing, Close()}));
        EXPECT_EQ(hoops::OpenDepth(), 0);
    }
}

TEST_F(SegmentScopeTest, GraphicsErrorInsideSetShadowLeavesThePictureClosed) {
    // Without segment "1" the bounding box call reports an error.
    view = std::make_shared<Lumo::HOOPS::View3DHoops>();
    SetView(view);
    HC_Define_System_Options("errors = off");
    hoops::SetErrorHandler([](const hoops::Report&) { throw std::runtime_error("no box"); });
    StartTrace();
    EXPECT_THROW(Run("setShadow", Bool(true)), std::runtime_error);
    EXPECT_EQ(trace,
              (Lines{OpenPicture(), "HC_Compute_Circumcuboid(\"1\") -> none, none", Close()}));
    EXPECT_EQ(hoops::OpenDepth(), 0);
}

} // namespace
