// The exported command base: the current view as a HOOPS view, the current view's camera, and
// copying of the CommandBase part.
#include "framework/HoopsViewCommandBase.h"
#include "framework/PropertyAccessors.h"
#include "framework/StrongCommandDeclarer.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/Camera.h>
#include <lumocore/SessionMgr.h>
#include <orbviz/PlainViews.h>
#include <orbviz/View3DHoops.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Lumo::HOOPS::HoopsViewCommandBase;

// A minimal concrete command that overrides the base's two functions and nothing more. The member
// first is there for the copy test to declare a property on; the other tests leave it alone.
class Probe : public HoopsViewCommandBase {
public:
    void RunImpl() override {}
    std::uint64_t SizeOfImpl() const override { return sizeof(Probe); }
    bool first = false;
};

class HoopsViewCommandBaseTest : public ::testing::Test {
protected:
    // The session is one shared instance, so documents left open by an earlier test are closed
    // before the graphics system is reset and a new document is made.
    void SetUp() override {
        Session().CloseAllDocuments();
        hoops::Reset();
        document = Session().NewDocument(L"test");
    }
    void TearDown() override { Session().CloseAllDocuments(); }
    static LumoCore::SessionMgr& Session() { return LumoCore::SessionMgr::Instance(); }

    // Set anew for each test. Treat it as gone once CloseAllDocuments has run, which one test does
    // in mid-course.
    LumoCore::Document* document = nullptr;
    Probe probe;
};

TEST_F(HoopsViewCommandBaseTest, HoopsViewIsFoundWithItsCamera) {
    auto view = std::make_shared<Lumo::HOOPS::View3DHoops>();
    document->SetActiveView(view);
    EXPECT_EQ(probe.getView(), view.get());
    ASSERT_NE(view->GetCamera(), nullptr);
    EXPECT_EQ(probe.getCamera(), view->GetCamera());
}

// The two lookups are independent: getView asks for the HOOPS view class, while getCamera accepts
// a camera from a view of another class.
TEST_F(HoopsViewCommandBaseTest, ViewOfAnotherClassWithACameraGivesOnlyTheCamera) {
    auto view = std::make_shared<OrbVizCore::PlainCameraView>();
    document->SetActiveView(view);
    EXPECT_EQ(probe.getView(), nullptr);
    ASSERT_NE(view->GetCamera(), nullptr);
    EXPECT_EQ(probe.getCamera(), view->GetCamera());
}

TEST_F(HoopsViewCommandBaseTest, ViewWithoutCameraGivesNeither) {
    document->SetActiveView(std::make_shared<OrbVizCore::SketchView>());
    EXPECT_EQ(probe.getView(), nullptr);
    EXPECT_EQ(probe.getCamera(), nullptr);
}

// Two states in turn: first an open document with no active view, then no document at all.
TEST_F(HoopsViewCommandBaseTest, NoViewAndNoDocumentGiveNeither) {
    EXPECT_EQ(probe.getView(), nullptr);
    EXPECT_EQ(probe.getCamera(), nullptr);
    Session().CloseAllDocuments();
    EXPECT_EQ(probe.getView(), nullptr);
    EXPECT_EQ(probe.getCamera(), nullptr);
}

TEST_F(HoopsViewCommandBaseTest, CopyAndAssignmentCopyTheCommandBasePart) {
    Probe declared;
    using First = Lumo::HOOPS::PropertyAccessors<Probe, &Probe::first>;
    StrongCommandDeclarer::RegisterCommandInfo(&declared, "probe", L"A probe.");
    StrongCommandDeclarer::DeclarePrimitiveProperty<bool, OrbCommandsNamespace::BoolType>(
        &declared, "first", L"First.", CommandBase::EMPTY_DETAILED_DESCRIPTION, CommandBase::In,
        CommandBase::Required, &First::Set, &First::Get, &First::SetHandle, &First::GetHandle);
    ArgumentList arguments;
    arguments.AddArgument("first");
    StrongCommandDeclarer::RegisterArgList(&declared, arguments);

    // The copy is checked for name, description, property count and argument names; the value of
    // first is not looked at.
    const Probe copy(declared);
    EXPECT_EQ(copy.GetName(), "probe");
    EXPECT_EQ(copy.GetReflectionInfo().GetProperties().size(), 1U);
    EXPECT_EQ(copy.GetDescription(), L"A probe.");
    EXPECT_EQ(copy.GetArgumentNames(), std::vector<std::string>{"first"});

    Probe assigned;
    // Assigning through a base reference runs the operator of HoopsViewCommandBase instead of the
    // one the compiler generates for Probe, so Probe's own members take no part.
    HoopsViewCommandBase& base = assigned;
    EXPECT_EQ(&(base = declared), &base);
    EXPECT_EQ(assigned.GetName(), "probe");
    EXPECT_EQ(assigned.GetDescription(), L"A probe.");
    EXPECT_EQ(assigned.GetArgumentNames(), std::vector<std::string>{"first"});
}

} // namespace
