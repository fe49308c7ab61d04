/*
 * Checks how the active view of a document is told apart by dynamic_cast and how long the document
 * keeps it alive. One session manager, reached through Instance(), holds the documents; a document
 * shares ownership of its view but hands out a plain pointer. The graphics system is reset before
 * each test and the documents are closed after it, so no view reaches the next test.
 */
#include <hoops/HoopsSystem.h>
#include <lumocore/SessionMgr.h>
#include <orbviz/PlainViews.h>
#include <orbviz/View3DHoops.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Lumo::HOOPS::View3DHoops;
using LumoCore::ICameraProvider;
using LumoCore::SessionMgr;

class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override { hoops::Reset(); }
    void TearDown() override { SessionMgr::Instance().CloseAllDocuments(); }
};

// What a command's lookup finds for each kind of current view.
TEST_F(ViewsTest, EachViewIsToldApartByItsClass) {
    auto* document = SessionMgr::Instance().NewDocument(L"views");

    auto hoopsView = std::make_shared<View3DHoops>();
    auto plain = std::make_shared<OrbVizCore::PlainCameraView>();
    auto sketch = std::make_shared<OrbVizCore::SketchView>();

    document->SetActiveView(hoopsView);
    // The first lookup goes through the session manager and so also shows that the new document is
    // the active one.
    auto* view = SessionMgr::Instance().GetActiveDocument()->GetActiveView();
    EXPECT_EQ(dynamic_cast<View3DHoops*>(view), hoopsView.get());
    ASSERT_NE(dynamic_cast<ICameraProvider*>(view), nullptr);
    EXPECT_EQ(dynamic_cast<ICameraProvider*>(view)->GetCamera(), hoopsView->GetCamera());
    EXPECT_EQ(view->GetViewKind(), "hoops");

    document->SetActiveView(plain);
    view = document->GetActiveView();
    EXPECT_EQ(dynamic_cast<View3DHoops*>(view), nullptr);
    ASSERT_NE(dynamic_cast<ICameraProvider*>(view), nullptr);
    EXPECT_EQ(dynamic_cast<ICameraProvider*>(view)->GetCamera(), plain->GetCamera());
    EXPECT_EQ(view->GetViewKind(), "plain");

    document->SetActiveView(sketch);
    view = document->GetActiveView();
    EXPECT_EQ(dynamic_cast<View3DHoops*>(view), nullptr);
    // A sketch view fails both casts, so a caller has to expect a view without a camera.
    EXPECT_EQ(dynamic_cast<ICameraProvider*>(view), nullptr);

    document->SetActiveView(nullptr);
    EXPECT_EQ(document->GetActiveView(), nullptr);
}

TEST_F(ViewsTest, TheDocumentSharesItsViewUntilClosed) {
    auto* document = SessionMgr::Instance().NewDocument(L"shared");
    auto view = std::make_shared<View3DHoops>();
    const HC_KEY picture = view->GetPictureKey();
    std::weak_ptr<View3DHoops> watch = view;
    // Moving leaves the document as the only owner; with a second owner here the view would
    // outlive the closing below. The picture key was read beforehand because view is empty
    // afterwards.
    document->SetActiveView(std::move(view));
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(HC_Show_Existence_By_Key(picture), 1);

    SessionMgr::Instance().CloseAllDocuments();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(HC_Show_Existence_By_Key(picture), 0) << "the view left its picture behind";
}

} // namespace
