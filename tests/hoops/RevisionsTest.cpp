// Segment revisions: each change moves on exactly the revisions of the segment it changed and
// the subtree revisions above it, and nothing else; questions and refused calls move none.
#include "HoopsTestSupport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace hoops::test {
namespace {

// "/picture" holding "model", which holds "part" (a polyline) and "other" (a marker).
class SegmentRevisionsTest : public HoopsTest {
public:
    // Keys by short name, for the segments that still exist. It is public because the changes in
    // the tables are lambdas that get the fixture by reference, and those that delete a segment
    // must also erase it here, or the next snapshot would ask about a dead key.
    std::map<std::string, HC_KEY> segments;
    HC_KEY line = 0;

protected:
    void SetUp() override {
        HoopsTest::SetUp();
        segments["picture"] = openPicture();
        segments["model"] = HC_Open_Segment("model");
        segments["part"] = HC_Open_Segment("part");
        // Inserted while "part" is open, so deleting it later counts as a change to the content of
        // "part".
        line = insertLine({0, 0, 0}, {1, 1, 1});
        HC_Close_Segment();
        segments["other"] = HC_Open_Segment("other");
        HC_Insert_Marker(1, 2, 3);
        HC_Close_Segment();
        // These last two calls close "model" and "picture", so the tests start with no segment
        // open.
        HC_Close_Segment();
        HC_Close_Segment();
    }

    // Copies the numbers, so a snapshot keeps its values while the segments move on.
    // SegmentRevisions throws for a key that names no segment, which is why the map may hold only
    // live ones.
    std::map<std::string, Revisions> Snapshot() const {
        std::map<std::string, Revisions> all;
        for (const auto& [name, key] : segments) {
            all[name] = SegmentRevisions(key);
        }
        return all;
    }
};

// A revision by segment and kind: "part.content".
using Moved = std::set<std::string>;

// One row of a table: an action and the exact set of revisions it may move. The questions use the
// same type with an empty set, which means that nothing may move.
struct Change {
    const char* what;
    std::function<void(SegmentRevisionsTest&)> run;
    Moved moved; // every other revision stays
};

// The attribute and insert calls act on the open segment, so a change to a given segment is
// wrapped in opening and closing it. The opening itself must not move a revision, or the expected
// sets would not hold.
void In(HC_KEY segment, const std::function<void()>& body) {
    HC_Open_Segment_By_Key(segment);
    body();
    HC_Close_Segment();
}

// What moves when the attributes of "part" change.
const Moved kPartAttributes = {"part.attributes", "part.subtree", "model.subtree",
                               "picture.subtree"};
// What moves when the content of "part" changes.
const Moved kPartContent = {"part.content", "part.subtree", "model.subtree", "picture.subtree"};

// Goes through the segments left after the change and checks three numbers for each. After a
// colour is set in "part", "part.attributes" is in the set and must have grown, while
// "other.subtree" is not and must be equal. A name that is new in the second snapshot would make
// at() throw.
void ExpectMoved(const std::map<std::string, Revisions>& before,
                 const std::map<std::string, Revisions>& after, const Change& change) {
    // Segments the change deleted are not asked about.
    for (const auto& [name, now] : after) {
        const Revisions& old = before.at(name);
        // Pointers to members let one loop treat the three numbers alike and pair each with the
        // name used in the sets.
        const std::pair<const char*, std::uint64_t Revisions::*> kinds[] = {
            {"attributes", &Revisions::attributes},
            {"content", &Revisions::content},
            {"subtree", &Revisions::subtree}};
        for (const auto& [kind, member] : kinds) {
            const std::string which = name + "." + kind;
            if (change.moved.count(which) != 0) {
                EXPECT_GT(now.*member, old.*member) << change.what << ": " << which;
            } else {
                EXPECT_EQ(now.*member, old.*member) << change.what << ": " << which;
            }
        }
        // Holds whether or not anything moved: the subtree number is never behind the segment's
        // own two.
        EXPECT_GE(now.subtree, std::max(now.attributes, now.content)) << change.what << name;
    }
}

// The changes run one after another on the same scene, so their order matters. Those that need
// "part" come before the load, which replaces it, and the deletion of "other" relies on nothing
// after it using that key.
TEST_F(SegmentRevisionsTest, EachChangeMovesItsSegmentAndTheSubtreesAboveIt) {
    // Written before the first change, so the load at the end brings back the model as SetUp built
    // it.
    const std::string scene = WriteMetafileText(segments["model"]);
    const Change changes[] = {
        {"rendering options",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] { HC_Set_Rendering_Options("anti-alias = (lines = on)"); });
         },
         kPartAttributes},
        {"heuristics",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] { HC_Set_Heuristics("backplane culling"); });
         },
         kPartAttributes},
        {"driver options",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] { HC_Set_Driver_Options("anti-alias = 4"); });
         },
         kPartAttributes},
        {"a colour",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] { HC_Set_Color("lines = red"); });
         },
         kPartAttributes},
        {"visibility",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] { HC_Set_Visibility("lines = off"); });
         },
         kPartAttributes},
        {"a line weight",
         [](SegmentRevisionsTest& t) { In(t.segments["part"], [] { HC_Set_Line_Weight(3); }); },
         kPartAttributes},
        {"an attribute of the owner",
         [](SegmentRevisionsTest& t) { In(t.segments["model"], [] { HC_Set_Line_Weight(2); }); },
         {"model.attributes", "model.subtree", "picture.subtree"}},
        {"a polyline",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] { insertLine({0, 0, 0}, {2, 0, 0}); });
         },
         kPartContent},
        {"a shell",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] {
                 // One triangle: a count of 3 and its three indices make the 4 integers passed
                 // below.
                 const HC_POINT points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
                 const int faces[] = {3, 0, 1, 2};
                 HC_Insert_Shell(3, points, 4, faces);
             });
         },
         kPartContent},
        {"deleting geometry", [](SegmentRevisionsTest& t) { HC_Delete_By_Key(t.line); },
         kPartContent},
        {"a new subsegment",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] {
                 // The new segment is not put into the map, so only its effect on "part" is
                 // checked: a new child is a change to the content of its owner, not to its
                 // attributes.
                 HC_Open_Segment("new");
                 HC_Close_Segment();
             });
         },
         kPartContent},
        {"deleting a subsegment",
         [](SegmentRevisionsTest& t) {
             // Counts as a change to the content of "model", the owner. The deleted segment has no
             // revisions left to compare, so it leaves the map.
             HC_Delete_By_Key(t.segments["other"]);
             t.segments.erase("other");
         },
         {"model.content", "model.subtree", "picture.subtree"}},
        {"a load",
         [scene](SegmentRevisionsTest& t) {
             // Moves both the attributes and the content of "model", as a load replaces both.
             // "other" is already out of the map from the row before, so only "part" has to be
             // erased here.
             ReadMetafileText(t.segments["model"], scene, "scene");
             t.segments.erase("part"); // the load made new subsegments
         },
         {"model.attributes", "model.content", "model.subtree", "picture.subtree"}},
    };
    for (const Change& change : changes) {
        // Taken anew for each change, so growth is measured from just before it and the earlier
        // rows do not count.
        const auto before = Snapshot();
        change.run(*this);
        ExpectMoved(before, Snapshot(), change);
    }
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

// Each row has an empty set, so every revision of every segment in the map must stay equal. The
// refused calls reach the same functions as the accepted ones above, so a revision moved on before
// the arguments are checked would show up here.
TEST_F(SegmentRevisionsTest, QuestionsAndRefusedCallsMoveNothing) {
    const Change questions[] = {
        {"opening and closing what exists",
         [](SegmentRevisionsTest& t) { In(t.segments["model"], [] { HC_Open_Segment("part"); }); },
         {}},
        {"the bounds, contents, options and metafile text",
         [](SegmentRevisionsTest& t) {
             HC_POINT lo, hi;
             HC_Compute_Circumcuboid("/picture", &lo, &hi);
             ShowContents(t.segments["model"]);
             ShowRenderingOptions(t.segments["part"]);
             ShowColor(t.segments["part"]);
             WriteMetafileText(t.segments["picture"]);
         },
         {}},
        {"a refused option text",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] { HC_Set_Rendering_Options("no such option"); });
         },
         {}},
        {"a refused line weight",
         [](SegmentRevisionsTest& t) { In(t.segments["part"], [] { HC_Set_Line_Weight(-1); }); },
         {}},
        {"a refused polyline",
         [](SegmentRevisionsTest& t) {
             In(t.segments["part"], [] {
                 // A polyline needs two points, so this one is refused.
                 const HC_POINT one[] = {{0, 0, 0}};
                 HC_Insert_Polyline(1, one);
             });
         },
         {}},
        {"deleting nothing", [](SegmentRevisionsTest&) { HC_Delete_By_Key(987654321); }, {}},
    };
    for (const Change& question : questions) {
        const auto before = Snapshot();
        question.run(*this);
        ExpectMoved(before, Snapshot(), question);
    }
}

// The numbers do not start again after a reset, so one remembered from the old tree cannot match
// the new root. The subtree number of "picture" is used as the old mark because it is at least as
// large as that segment's own two.
TEST_F(SegmentRevisionsTest, AResetStartsAboveEveryRevisionBefore) {
    const std::uint64_t before = SegmentRevisions(segments["picture"]).subtree;
    Reset();
    const Revisions root = SegmentRevisions(RootKey());
    EXPECT_GT(root.attributes, before);
    EXPECT_GT(root.content, before);
    // The old key is refused, not answered with the numbers of some new segment.
    EXPECT_THROW(SegmentRevisions(segments["picture"]), std::invalid_argument);
}

// The first key is alive but names a polyline; the second names nothing. Both are refused the same
// way.
TEST_F(SegmentRevisionsTest, OnlySegmentsHaveRevisions) {
    EXPECT_THROW(SegmentRevisions(line), std::invalid_argument);
    EXPECT_THROW(SegmentRevisions(987654321), std::invalid_argument);
}

} // namespace
} // namespace hoops::test
