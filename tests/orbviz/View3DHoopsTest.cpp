/*
 * Drives a HOOPS-backed view through its adapter and segment manager and compares their answers
 * with what the graphics system itself shows. Each test starts from a reset system, and the
 * reports raised while it runs gather in a list that several tests expect to be empty at the end.
 * Scene tests load the built-in scene, take the render ids the adapter lists and use them as paths
 * of keys, to look up nodes or to open segments. OpenPicture has to come before OpenSegment and
 * IsValidKey, and the open depth must be back at zero by teardown.
 */
#include "FailingAllocator.h"

#include <hoops/HoopsSystem.h>
#include <orbviz/RenderId.h>
#include <orbviz/SegmentManager.h>
#include <orbviz/View3DAdapterHoops.h>
#include <orbviz/View3DHoops.h>

#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lumo::HOOPS::View3DHoops;
using OrbVizCore::RenderId;
using OrbVizHoops::SceneNode;
using OrbVizHoops::SegmentManager;

// Turns a path of keys, outermost segment first, into an id of scene graph origin. The origin
// matters: the same keys under another origin name no node.
RenderId SceneId(const std::vector<std::uint64_t>& elements) {
    return RenderId(elements, RenderId::SceneGraphOrigin);
}

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps the bytes as written, since the text is compared exactly with the
    // serializer's output. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh graphics system whose reports the test sees, and a folder for files.
class HoopsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        hoops::Reset();
        // The handler holds a pointer to this fixture, so it must not be called once the test
        // object is gone.
        hoops::SetErrorHandler([this](const hoops::Report& report) {
            reports.push_back(hoops::FormatReport(report));
        });
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() /
              ("orbviz-test-" + std::to_string(testplatform::ProcessId()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        // The depth is read before the reset, so it is what the test left. Views local to a test
        // body are already destroyed here, so their own closing counts as well.
        EXPECT_EQ(hoops::OpenDepth(), 0) << "a segment was left open";
        hoops::Reset();
    }

    // Validates an id the way a command does: the parent's segments open, the last key
    // checked; everything closed again.
    bool KeyValidBelowParent(View3DHoops& view, const RenderId& id) {
        SegmentManager* segments = view.GetHoopsAdapter()->GetSegmentManager();
        RenderId parent(id);
        // The id needs at least one key. With two keys the first is opened and the second checked;
        // with one key the parent is empty and the key is checked directly below the picture.
        parent.SetLength(parent.Length() - 1);
        segments->OpenPicture();
        segments->OpenSegment(parent);
        // IsValidKey throws when no picture is open, so the answer is taken before anything is
        // closed.
        const bool valid = segments->IsValidKey(static_cast<std::int64_t>(id[id.Length() - 1]));
        segments->CloseAllOpenSegments();
        segments->ClosePicture();
        return valid;
    }

    // One formatted string per report, in the order raised. A test that provokes a report on
    // purpose has to clear the list before its final check.
    std::vector<std::string> reports;
    fs::path dir;
};

TEST_F(HoopsViewTest, EachViewHasAPictureSegmentOfItsOwn) {
    // Declared outside the block so that the key can still be asked about after both views are
    // gone.
    HC_KEY first = 0;
    {
        View3DHoops view;
        View3DHoops other;
        first = view.GetPictureKey();
        EXPECT_NE(first, other.GetPictureKey());
        EXPECT_EQ(HC_Show_Existence_By_Key(first), 1);
        EXPECT_TRUE(hoops::ShowContents(first).empty()) << "a new picture is empty";
        EXPECT_EQ(view.GetViewKind(), "hoops");
        // Two requests must give the same manager, because it keeps the list of open segments
        // between calls.
        EXPECT_EQ(view.GetHoopsAdapter()->GetSegmentManager(),
                  view.GetHoopsAdapter()->GetSegmentManager());
    }
    EXPECT_EQ(HC_Show_Existence_By_Key(first), 0) << "the picture outlived its view";
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// Each allocation of the construction fails in turn, each time in a fresh system (so that
// every attempt allocates the same): a view that is not made leaves no picture segment behind.
TEST_F(HoopsViewTest, AViewWhoseConstructionFailsLeavesNoPictureBehind) {
    ALLOCFAIL_REQUIRE_LIBRARY_ALLOCATIONS();
    // The loop has no upper bound: it ends at the first n that is larger than the number of
    // allocations made. If the construction made five, rounds 1 to 5 would each lose one and round
    // 6 would run through and stop.
    for (std::int64_t n = 1;; ++n) {
        hoops::Reset();
        // Set in every round after the reset, so that it applies to the system the round works
        // with.
        HC_Define_System_Options("fatal errors = off");
        // Local to the round, so a view that was made is destroyed before the next reset.
        std::unique_ptr<View3DHoops> view;
        bool triggered = false;
        {
            // The failure is limited to this block because the expectations below allocate too.
            // Whether it struck is read while it is still in force.
            allocfail::ScopedFailure failure(n);
            try {
                view = std::make_unique<View3DHoops>();
            } catch (const std::exception&) {
            }
            triggered = allocfail::Triggered();
        }
        if (!triggered) {
            ASSERT_NE(view, nullptr);
            break;
        }
        // A view may come out even though an allocation failed, if the failure was handled on the
        // way. Only a round without a view must leave the root empty.
        if (!view) {
            EXPECT_TRUE(hoops::ShowContents(hoops::RootKey()).empty()) << "allocation " << n;
        }
    }
}

TEST_F(HoopsViewTest, HoopsVersionIsTheGraphicsSystems) {
    EXPECT_EQ(OrbVizHoops::View3DAdapterHoops::HoopsVersion(), hoops::Version());
    EXPECT_FALSE(hoops::Version().empty());
}

TEST_F(HoopsViewTest, BuiltinSceneIsAModelInSegmentOneWithDriverOptions) {
    View3DHoops view;
    view.LoadBuiltinScene();
    const HC_KEY picture = view.GetPictureKey();

    const auto top = hoops::ShowContents(picture);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].type, hoops::Entity::Type::Segment);
    EXPECT_EQ(top[0].name, "1");
    EXPECT_FALSE(hoops::ShowDriverOptions(picture).empty());

    // The flags are or-ed over the whole content, so neither the order nor the number of entities
    // matters.
    bool shell = false, polyline = false, marker = false, subsegment = false;
    for (const auto& entity : hoops::ShowContents(top[0].key)) {
        shell |= entity.type == hoops::Entity::Type::Shell;
        polyline |= entity.type == hoops::Entity::Type::Polyline;
        marker |= entity.type == hoops::Entity::Type::Marker;
        subsegment |= entity.type == hoops::Entity::Type::Segment;
    }
    EXPECT_TRUE(shell && polyline && marker && subsegment);

    // The model stands above z = 0, so a floor under it has a height of its own.
    HC_POINT min{}, max{};
    HC_Open_Segment_By_Key(picture);
    // The name "1" is looked up from the open segment, so the picture has to be open around this
    // call.
    const int found = HC_Compute_Circumcuboid("1", &min, &max);
    HC_Close_Segment();
    // Checked only after the close: a failing ASSERT returns from the test and would otherwise
    // leave the picture open.
    ASSERT_EQ(found, 1);
    EXPECT_FLOAT_EQ(min.z, 0.5f);
    EXPECT_GT(max.z, min.z);

    // Building it again replaces the scene rather than adding to it.
    const auto ids = view.GetHoopsAdapter()->GetRenderIds();
    view.LoadBuiltinScene();
    EXPECT_EQ(hoops::ShowContents(picture).size(), 1u);
    // Only the number of ids is compared; the test does not ask that the keys survive the rebuild.
    EXPECT_EQ(view.GetHoopsAdapter()->GetRenderIds().size(), ids.size());
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(HoopsViewTest, EveryRenderIdOfTheBuiltinSceneNamesANodeAndAValidKey) {
    View3DHoops view;
    view.LoadBuiltinScene();
    auto* adapter = view.GetHoopsAdapter();
    const auto ids = adapter->GetRenderIds();
    // Also guards the ids[0] and ids[1] accesses further down, which need at least two entries.
    ASSERT_GE(ids.size(), 6u); // segment 1, its shell, polyline, marker, subsegment, its shell

    for (const auto& elements : ids) {
        SCOPED_TRACE(::testing::PrintToString(elements));
        const SceneNode* node = adapter->FindSceneNode(SceneId(elements));
        ASSERT_NE(node, nullptr);
        // The last element of an id is the node's own key; the elements before it are the segments
        // that enclose it.
        EXPECT_EQ(static_cast<std::uint64_t>(node->key), elements.back());
        EXPECT_TRUE(KeyValidBelowParent(view, SceneId(elements)));
    }
    // Depth first: segment "1" comes first, each node right before what it holds.
    EXPECT_EQ(ids[0].size(), 1u);
    EXPECT_EQ(adapter->FindSceneNode(SceneId(ids[0]))->name, "1");
    EXPECT_EQ(ids[1].size(), 2u);
    // Two keys with the same first one as ids[0] make this entry a direct child of segment "1".
    EXPECT_EQ(ids[1][0], ids[0][0]);
    EXPECT_EQ(hoops::OpenDepth(), 0);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(HoopsViewTest, IdsThatNameNoNode) {
    View3DHoops view;
    view.LoadBuiltinScene();
    auto* adapter = view.GetHoopsAdapter();
    const auto ids = adapter->GetRenderIds();
    const std::uint64_t model = ids[0][0];
    // The second id is a path of two keys, so its last element is the key of the first thing
    // inside segment "1".
    const std::uint64_t geometry = ids[1][1];

    struct Case {
        const char* what;
        RenderId id;
    };
    // A path has to start directly below the picture, and each further key has to lie in the one
    // before it. The geometry key alone is a real key, yet it is not found because its path leaves
    // out segment "1".
    const Case cases[] = {
        {"empty", SceneId({})},
        {"unknown key", SceneId({model, 999999})},
        {"skips segment 1", SceneId({geometry})},
        {"goes on below geometry", SceneId({model, geometry, geometry})},
        {"picture itself", SceneId({static_cast<std::uint64_t>(view.GetPictureKey())})},
        {"other origin", RenderId({model}, RenderId::UnknownOrigin)},
    };
    for (const auto& c : cases) {
        // The case name goes into the message, and EXPECT lets the remaining cases run after a
        // failure.
        EXPECT_EQ(adapter->FindSceneNode(c.id), nullptr) << c.what;
    }
}

// The viewer keeps its record; an entity deleted behind its back leaves an id that names a
// node whose key is no longer valid, and asking raises no graphics error.
TEST_F(HoopsViewTest, DeletedBehindTheViewersBack) {
    View3DHoops view;
    view.LoadBuiltinScene();
    auto* adapter = view.GetHoopsAdapter();
    const auto ids = adapter->GetRenderIds();

    std::vector<std::uint64_t> geometry, belowSubsegment;
    for (const auto& elements : ids) {
        const SceneNode* node = adapter->FindSceneNode(SceneId(elements));
        // Keeps the first geometry id met in listing order.
        if (geometry.empty() && node->kind == SceneNode::Kind::Geometry) {
            geometry = elements;
        }
        // Three keys mean segment "1", its subsegment and something inside that, so element 1 is
        // the subsegment's key. The last such id wins.
        if (elements.size() == 3) {
            belowSubsegment = elements;
        }
    }
    ASSERT_FALSE(geometry.empty());
    ASSERT_FALSE(belowSubsegment.empty());

    // This goes straight to the graphics system, not through the view, so the adapter's record
    // does not learn of it.
    HC_Delete_By_Key(static_cast<HC_KEY>(geometry.back()));
    EXPECT_NE(adapter->FindSceneNode(SceneId(geometry)), nullptr);
    EXPECT_FALSE(KeyValidBelowParent(view, SceneId(geometry)));

    // A deleted segment on the way: nothing below it opens, and its content is invalid too.
    HC_Delete_By_Key(static_cast<HC_KEY>(belowSubsegment[1]));
    EXPECT_NE(adapter->FindSceneNode(SceneId(belowSubsegment)), nullptr);
    auto* segments = adapter->GetSegmentManager();
    RenderId parent = SceneId(belowSubsegment);
    // Cuts the path to segment "1" and the deleted subsegment, so the opening succeeds for the
    // first key and fails at the second.
    parent.SetLength(2);
    segments->OpenPicture();
    EXPECT_FALSE(segments->OpenSegment(parent));
    EXPECT_EQ(segments->GetOpenSegments().size(), 1u) << "only segment 1 opens";
    // Asked while segment "1" is still open from the partly failed call.
    EXPECT_FALSE(segments->IsValidKey(static_cast<std::int64_t>(belowSubsegment[2])));
    // Closes the segment left open as well, without CloseAllOpenSegments before it; the depth
    // below proves it.
    segments->ClosePicture();
    EXPECT_EQ(hoops::OpenDepth(), 0);

    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(HoopsViewTest, SegmentManagerPairsItsOpensAndCloses) {
    View3DHoops view;
    view.LoadBuiltinScene();
    const auto ids = view.GetHoopsAdapter()->GetRenderIds();
    auto* segments = view.GetHoopsAdapter()->GetSegmentManager();

    // With no picture open, these two calls throw, while ClosePicture does nothing and may be
    // repeated.
    EXPECT_THROW(segments->IsValidKey(1), std::logic_error);
    EXPECT_THROW(segments->OpenSegment(SceneId({})), std::logic_error);
    segments->ClosePicture(); // nothing open: nothing to do
    EXPECT_EQ(hoops::OpenDepth(), 0);

    segments->OpenPicture();
    EXPECT_EQ(hoops::OpenSegmentKey(), view.GetPictureKey());
    EXPECT_THROW(segments->OpenPicture(), std::logic_error);
    EXPECT_TRUE(segments->OpenSegment(SceneId({ids[0][0]})));
    // The depth counts the picture and segment "1". The next call starts from that open segment,
    // so it looks for "1" inside "1" and fails.
    EXPECT_EQ(hoops::OpenDepth(), 2);
    EXPECT_EQ(hoops::OpenSegmentKey(), static_cast<HC_KEY>(ids[0][0]));
    // An id whose first element is not below the picture opens nothing more.
    EXPECT_FALSE(segments->OpenSegment(SceneId({ids[0][0]})));
    EXPECT_EQ(hoops::OpenDepth(), 2);
    // Geometry on the way opens nothing (the graphics system reports it) and is not counted.
    segments->CloseAllOpenSegments();
    HC_Define_System_Options("errors = off"); // the handler still sees the report
    // Segment "1" opens and stays open; the second key is geometry, so the call returns false and
    // causes one report.
    EXPECT_FALSE(segments->OpenSegment(SceneId({ids[1][0], ids[1][1]})));
    HC_Define_System_Options("errors = on");
    // The manager's list leaves out the picture itself: it holds one key here while the depth is
    // two.
    EXPECT_EQ(segments->GetOpenSegments(), std::vector<HC_KEY>{static_cast<HC_KEY>(ids[1][0])});
    EXPECT_EQ(hoops::OpenDepth(), 2);
    EXPECT_EQ(reports.size(), 1u);
    // Drops the expected report so that the last check of the test sees only unexpected ones.
    reports.clear();
    // With a segment open, a negative key or the picture's own key gives false and neither throws
    // nor raises a report.
    EXPECT_FALSE(segments->IsValidKey(-5));
    EXPECT_FALSE(segments->IsValidKey(view.GetPictureKey()));
    // Closes the segments but not the picture, which is why a key directly below the picture can
    // be checked next without opening it again.
    segments->CloseAllOpenSegments();
    EXPECT_EQ(hoops::OpenSegmentKey(), view.GetPictureKey());
    EXPECT_TRUE(segments->IsValidKey(static_cast<std::int64_t>(ids[0][0])));
    segments->ClosePicture();
    EXPECT_EQ(hoops::OpenDepth(), 0);

    // Closing the picture closes what is still open below it; so does the view's end.
    {
        View3DHoops other;
        other.LoadBuiltinScene();
        auto* manager = other.GetHoopsAdapter()->GetSegmentManager();
        manager->OpenPicture();
        // The first id is segment "1", so picture and segment are both open when the block ends.
        // The view's destruction alone has to bring the depth back to zero.
        manager->OpenSegment(SceneId(other.GetHoopsAdapter()->GetRenderIds()[0]));
        EXPECT_EQ(hoops::OpenDepth(), 2);
    }
    EXPECT_EQ(hoops::OpenDepth(), 0);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(HoopsViewTest, PictureDeletedUnderTheManager) {
    View3DHoops view;
    // The view is destroyed at the end of the test with its picture already gone.
    HC_Delete_By_Key(view.GetPictureKey());
    EXPECT_THROW(view.GetHoopsAdapter()->GetSegmentManager()->OpenPicture(), std::runtime_error);
    EXPECT_EQ(hoops::OpenDepth(), 0);
}

TEST_F(HoopsViewTest, DumpHMFTakesTheNameAsLatin1AndRoundTrips) {
    View3DHoops view;
    view.LoadBuiltinScene();
    // In Latin-1 one byte is one character: E8 stands for U+00E8, which the file name must carry
    // as the two UTF-8 bytes C3 A8.
    const std::string latin1Name = "sc\xE8ne \xC4\xFF.hmf"; // "scène Äÿ.hmf"
    const fs::path utf8Path = dir / fs::path(u8"sc\u00E8ne \u00C4\u00FF.hmf");

    view.DumpHMF((dir.string() + "/") + latin1Name);
    ASSERT_TRUE(fs::exists(utf8Path)) << "not written under its UTF-8 name";
    const std::string written = ReadFile(utf8Path);
    EXPECT_EQ(written, hoops::WriteMetafileText(view.GetPictureKey()));
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(written.rfind(";; HMF V1.0 TEXT", 0), 0u);

    View3DHoops copy;
    // LoadHMF gets the path as the file system spells it, not in the Latin-1 form given to
    // DumpHMF.
    copy.LoadHMF(utf8Path.string());
    EXPECT_EQ(hoops::WriteMetafileText(copy.GetPictureKey()), written);
    const auto ids = copy.GetHoopsAdapter()->GetRenderIds();
    // Both pictures exist at once and their entities have different keys, so the ids can be
    // compared only in number.
    EXPECT_EQ(ids.size(), view.GetHoopsAdapter()->GetRenderIds().size());
    for (const auto& elements : ids) {
        EXPECT_TRUE(KeyValidBelowParent(copy, SceneId(elements)));
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(HoopsViewTest, DumpHMFRefusesANulAndReportsWriteFailures) {
    View3DHoops view;
    view.LoadBuiltinScene();
    // The length of 8 is needed: without it the literal would end at the NUL and the name would be
    // just "/a".
    const std::string withNul = dir.string() + std::string("/a\0b.hmf", 8);
    try {
        view.DumpHMF(withNul);
        FAIL() << "a name with a NUL was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("NUL"), std::string::npos) << error.what();
    }
    // An empty folder also rules out a file under the name cut off at the NUL.
    EXPECT_TRUE(fs::is_empty(dir)) << "something was written";

    // The folder "missing" does not exist; DumpHMF has to throw and not pass over the failed
    // write.
    EXPECT_THROW(view.DumpHMF((dir / "missing" / "scene.hmf").string()), std::runtime_error);
}

TEST_F(HoopsViewTest, AMalformedFileLoadsNothing) {
    View3DHoops view;
    view.LoadBuiltinScene();
    const std::string before = hoops::WriteMetafileText(view.GetPictureKey());
    const auto ids = view.GetHoopsAdapter()->GetRenderIds();

    const fs::path bad = dir / "bad.hmf";
    // The header is right but the parenthesis of Segment is never closed. The temporary stream is
    // destroyed at the end of the statement, so the text is on disk before it is loaded.
    std::ofstream(bad) << ";; HMF V1.0 TEXT\n(Segment \"1\" (Marker (1 2 3))\n";
    EXPECT_THROW(view.LoadHMF(bad.string()), hoops::MetafileError);
    EXPECT_EQ(hoops::WriteMetafileText(view.GetPictureKey()), before);
    // The ids are compared whole, keys included, so a scene torn down and rebuilt with new keys
    // would not pass.
    EXPECT_EQ(view.GetHoopsAdapter()->GetRenderIds(), ids);
    EXPECT_THROW(view.LoadHMF((dir / "none.hmf").string()), std::runtime_error);
}

} // namespace
