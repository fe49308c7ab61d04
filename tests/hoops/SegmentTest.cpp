// Segments: names, the stack of open segments, deletion, and the error handler.
#include "HoopsTestSupport.h"

#include "FailingAllocator.h"

#include <gmock/gmock.h>

#include <limits>

namespace hoops::test {
namespace {

using SegmentStack = HoopsTest;

// The depth counts openings, not different segments. Two opens give 2, one close leaves only
// "picture", and opening "model" twice by key gives 3, so three closes are needed to get back to
// 0.
TEST_F(SegmentStack, OpenAndCloseNest) {
    const HC_KEY picture = HC_Open_Segment("/picture");
    const HC_KEY model = HC_Open_Segment("model");
    EXPECT_EQ(OpenDepth(), 2);
    EXPECT_EQ(OpenSegmentKey(), model);
    EXPECT_EQ(HC_Show_Owner_By_Key(model), picture);
    HC_Close_Segment();
    HC_Open_Segment_By_Key(model);
    HC_Open_Segment_By_Key(model); // the same segment may be opened twice
    EXPECT_EQ(OpenDepth(), 3);
    HC_Close_Segment();
    HC_Close_Segment();
    HC_Close_Segment();
    EXPECT_EQ(OpenDepth(), 0);
    EXPECT_EQ(OpenSegmentKey(), std::nullopt);
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

// With the recording handler an error is reported and the call then returns normally, so the test
// can go on and look at the state.
TEST_F(SegmentStack, ClosingWithNothingOpenIsAnErrorAndChangesNothing) {
    HC_Close_Segment();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].function, "HC_Close_Segment");
    EXPECT_EQ(reports[0].message, "no segment is open");
    EXPECT_EQ(OpenDepth(), 0);
}

// "picture" stays open throughout, so a depth of 1 afterwards shows that none of the three bad
// keys was pushed. They are a key that names nothing, the key of a marker, and -1, the value that
// failed calls return.
TEST_F(SegmentStack, OpeningAKeyThatIsNoSegmentIsAnErrorAndOpensNothing) {
    const HC_KEY picture = HC_Open_Segment("/picture");
    const HC_KEY marker = HC_Insert_Marker(0, 0, 0);
    HC_Open_Segment_By_Key(987654321);
    HC_Open_Segment_By_Key(marker);
    HC_Open_Segment_By_Key(-1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "no segment has key 987654321");
    EXPECT_EQ(reports[1].message,
              "key " + std::to_string(marker) + " names a marker, not a segment");
    EXPECT_EQ(OpenDepth(), 1);
    EXPECT_EQ(OpenSegmentKey(), picture);
}

// The handler throws from inside the failing call, and the depth checked afterwards shows that the
// stack is as it was. The last open shows that the system can still be used after such an
// exception.
TEST_F(SegmentStack, AThrowingHandlerTurnsErrorsIntoExceptions) {
    throwOnReports();
    EXPECT_THROW(HC_Close_Segment(), GraphicsError);
    EXPECT_THROW(HC_Open_Segment_By_Key(424242), GraphicsError);
    EXPECT_EQ(OpenDepth(), 0);
    HC_Open_Segment("/fine"); // no report, no exception
    EXPECT_EQ(OpenDepth(), 1);
}

TEST_F(SegmentStack, NamesResolveRelativeToTheOpenSegmentOrFromTheRoot) {
    // Creating makes the segments on the path that are missing, returns the key of the last one
    // and opens nothing. For a path that exists it returns the key already there, which lets the
    // checks below use it as a lookup.
    const HC_KEY a = HC_Create_Segment("/a");
    const HC_KEY ab = HC_Create_Segment("/a/b");
    HC_Open_Segment_By_Key(a);
    EXPECT_EQ(HC_Create_Segment("b"), ab);
    // A "." stands for the segment it is in, so this path is the same as "b".
    EXPECT_EQ(HC_Create_Segment("./b/."), ab);
    const HC_KEY abc = HC_Create_Segment("b/c");
    EXPECT_EQ(HC_Show_Owner_By_Key(abc), ab);
    // "/" names the root, which is also the only segment here whose owner is -1.
    EXPECT_EQ(HC_Create_Segment("/"), RootKey());
    EXPECT_EQ(HC_Show_Owner_By_Key(RootKey()), -1);
    HC_Close_Segment();
    EXPECT_EQ(HC_Create_Segment("a/b/c"), abc); // nothing open: from the root
    EXPECT_TRUE(reports.empty()) << lastMessage();

    const std::vector<Entity> content = ShowContents(a);
    // Only direct children are listed: "b" once, however often it was named, and not "c", which
    // belongs to "b".
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].key, ab);
    EXPECT_EQ(content[0].type, Entity::Type::Segment);
    EXPECT_EQ(content[0].name, "b");
}

TEST_F(SegmentStack, BadNamesAreRefusedAndCreateNothing) {
    // "a//b", "a/" and "x/y/" begin with parts that would be good names. The whole path has to be
    // checked before the first segment is made, or "a" or "x" would be left behind.
    for (const char* name : {"", "a//b", "a/", "x/y/"}) {
        reports.clear();
        EXPECT_EQ(HC_Open_Segment(name), -1) << name;
        EXPECT_EQ(reports.size(), 1u) << name;
    }
    EXPECT_EQ(HC_Open_Segment(nullptr), -1);
    EXPECT_EQ(OpenDepth(), 0);
    EXPECT_TRUE(ShowContents(RootKey()).empty()); // not even "a" or "x/y"
}

// The text starts with one "/d" and the loop adds 299, which makes 300 levels. The limit is
// noticed before anything is created, so the root stays empty and no partial chain is left.
TEST_F(SegmentStack, NestingIsLimited) {
    std::string deep = "/d";
    for (int i = 1; i < 300; ++i)
        deep += "/d";
    EXPECT_EQ(HC_Create_Segment(deep.c_str()), -1);
    EXPECT_NE(lastMessage().find("deeper than"), std::string::npos) << lastMessage();
    EXPECT_TRUE(ShowContents(RootKey()).empty());
}

TEST_F(SegmentStack, DeletingRemovesTheEntityAndEverythingBelow) {
    const HC_KEY picture = HC_Open_Segment("/picture");
    const HC_KEY model = HC_Open_Segment("model");
    const HC_KEY marker = HC_Insert_Marker(1, 2, 3);
    const HC_KEY part = HC_Create_Segment("part");
    // "model" has to be closed before it can be deleted. "picture" stays open, so the polyline
    // inserted next goes into it and not into "model".
    HC_Close_Segment();
    const HC_KEY line = insertLine({0, 0, 0}, {1, 1, 1});

    HC_Delete_By_Key(line);
    EXPECT_EQ(HC_Show_Existence_By_Key(line), 0);
    HC_Delete_By_Key(model);
    // Only "model" was deleted by key; the marker and "part" must go with it.
    for (HC_KEY key : {model, marker, part})
        EXPECT_EQ(HC_Show_Existence_By_Key(key), 0) << key;
    EXPECT_TRUE(ShowContents(picture).empty());
    EXPECT_TRUE(reports.empty()) << lastMessage();

    // The name is free again; the new segment has a new key.
    const HC_KEY again = HC_Create_Segment("model");
    // Keys are not used again, so an old key of the deleted segment cannot come to name the new
    // one.
    EXPECT_GT(again, part);
    EXPECT_EQ(HC_Show_Existence_By_Key(again), 1);
}

// Deleting leaves empty places that are closed up now and then: the children that stay keep
// their order and can still be deleted by key, however many went before them.
TEST_F(SegmentStack, DeletingManyChildrenKeepsTheOthersInOrder) {
    const HC_KEY picture = HC_Open_Segment("/picture");
    std::vector<HC_KEY> kept;
    std::vector<HC_KEY> doomed;
    for (int i = 0; i < 300; ++i) {
        const std::string name = std::string("s").append(std::to_string(i));
        // Every third child is a segment and the rest are markers. Every fifth child is kept, 60
        // out of 300, and these are of both types: 0 and 15 are segments, 5 and 10 are markers.
        const HC_KEY key = i % 3 == 0 ? HC_Create_Segment(name.c_str()) : HC_Insert_Marker(i, 0, 0);
        (i % 5 == 0 ? kept : doomed).push_back(key);
    }
    for (HC_KEY key : doomed)
        HC_Delete_By_Key(key);
    std::vector<HC_KEY> left;
    for (const Entity& e : ShowContents(picture))
        left.push_back(e.key);
    // Comparing whole vectors checks the order as well as which children are left.
    EXPECT_EQ(left, kept);
    for (HC_KEY key : kept)
        HC_Delete_By_Key(key);
    EXPECT_TRUE(ShowContents(picture).empty());
    // A segment whose children have all gone must still take a new one and list it first.
    const HC_KEY again = HC_Insert_Marker(0, 0, 0);
    EXPECT_EQ(ShowContents(picture).at(0).key, again);
    HC_Close_Segment();
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

// Names are found after many of their neighbours went, in any order, and deleted names are free:
// creating a kept name finds the segment that has it, creating a deleted one makes a new one.
TEST_F(SegmentStack, NamesStayFoundWhileOthersAreDeleted) {
    HC_Open_Segment("/picture");
    std::vector<HC_KEY> keys;
    for (int i = 0; i < 2000; ++i)
        keys.push_back(HC_Create_Segment(std::string("s").append(std::to_string(i)).c_str()));
    const HC_KEY last = keys.back();
    // Picks 1, 4, 8, 11 and so on by the remainder of 7, and 0, 11, 22 and so on by that of 11, so
    // the gaps are uneven and some neighbours go while others stay.
    const auto doomed = [](int i) { return i % 7 == 1 || i % 7 == 4 || i % 11 == 0; };
    // The odd numbers go from the top down and the even ones after that from the bottom up, so the
    // deletions follow neither the order of creation nor its reverse.
    for (int i = 1999; i >= 0; i -= 2)
        if (doomed(i))
            HC_Delete_By_Key(keys[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 2000; i += 2)
        if (doomed(i))
            HC_Delete_By_Key(keys[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 2000; ++i) {
        // Looks up a kept name and makes a deleted one anew. Keys grow, so a key above the last
        // one of the first round can only be a new segment.
        const HC_KEY key = HC_Create_Segment(std::string("s").append(std::to_string(i)).c_str());
        if (doomed(i))
            EXPECT_GT(key, last) << i;
        else
            EXPECT_EQ(key, keys[static_cast<std::size_t>(i)]) << i;
    }
    HC_Close_Segment();
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

TEST_F(SegmentStack, OpenSegmentsAndTheRootCannotBeDeleted) {
    const HC_KEY model = HC_Open_Segment("/picture/model"); // opens only "model"
    const HC_KEY picture = HC_Show_Owner_By_Key(model);
    // Open, so it is refused. Its owner is not open itself, but deleting it would take the open
    // "model" along, so the next call is refused as well.
    HC_Delete_By_Key(model);
    HC_Delete_By_Key(picture);
    HC_Delete_By_Key(RootKey());
    HC_Delete_By_Key(123456789);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NE(reports[0].message.find("names an open segment"), std::string::npos);
    EXPECT_NE(reports[1].message.find("holds the open segment"), std::string::npos);
    EXPECT_EQ(reports[3].message, "no entity has key 123456789");
    EXPECT_EQ(HC_Show_Existence_By_Key(model), 1);
    EXPECT_EQ(HC_Show_Existence_By_Key(picture), 1);
}

// The same path gets a larger key after the reset. Were the keys to start again, an old one could
// silently name a segment of the new tree.
TEST_F(SegmentStack, KeysFromBeforeAResetNameNothing) {
    const HC_KEY old = HC_Create_Segment("/picture");
    Reset();
    EXPECT_EQ(HC_Show_Existence_By_Key(old), 0);
    EXPECT_GT(HC_Create_Segment("/picture"), old);
}

TEST_F(SegmentStack, GeometryIsCheckedBeforeItIsInserted) {
    const HC_KEY picture = HC_Open_Segment("/picture");
    const HC_POINT one[] = {{0, 0, 0}};
    const HC_POINT bad[] = {{0, 0, 0}, {0, std::numeric_limits<float>::infinity(), 0}};
    const HC_POINT tri[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A face is a count followed by its point indices. A negative count makes a hole in the face
    // before it, so -3 is a hole with three points.
    const int goodFaces[] = {3, 0, 1, 2};
    const int outOfRange[] = {3, 0, 1, 3};
    const int tooShort[] = {3, 0, 1};
    const int twoPoints[] = {2, 0, 1};
    const int holeFirst[] = {-3, 0, 1, 2};
    const int twoPointHole[] = {3, 0, 1, 2, -2, 0, 1};
    // The smallest int has no positive counterpart, so turning this count around in int would
    // overflow. It has to be refused as a hole that runs past the end of the list.
    const int hugeHole[] = {3, 0, 1, 2, std::numeric_limits<int>::min(), 0, 1, 2};
    // The valid indices for three points are 0 to 2. The 3 at the end is at position 7 of the face
    // list, counted from 0, and the message must give that position.
    const int holeOutOfRange[] = {3, 0, 1, 2, -3, 0, 1, 3};
    const int withHole[] = {3, 0, 1, 2, -3, 2, 1, 0, -3, 0, 2, 1};

    EXPECT_EQ(HC_Insert_Polyline(1, one), -1);
    // Only the second point is bad, so every point has to be checked and not just the first.
    EXPECT_EQ(HC_Insert_Polyline(2, bad), -1);
    EXPECT_EQ(HC_Insert_Polyline(2, nullptr), -1);
    EXPECT_EQ(HC_Insert_Marker(0, std::numeric_limits<double>::quiet_NaN(), 0), -1);
    EXPECT_EQ(HC_Insert_Marker(1e300, 0, 0), -1); // no float holds it
    EXPECT_EQ(HC_Insert_Shell(3, tri, 4, outOfRange), -1);
    // The count promises three indices, but the length passed leaves room for only two after it.
    EXPECT_EQ(HC_Insert_Shell(3, tri, 3, tooShort), -1);
    EXPECT_EQ(HC_Insert_Shell(3, tri, 3, twoPoints), -1);
    EXPECT_EQ(HC_Insert_Shell(0, tri, 0, nullptr), -1);
    EXPECT_EQ(HC_Insert_Shell(3, tri, 4, holeFirst), -1);
    EXPECT_THAT(lastMessage(), ::testing::HasSubstr("starts with a hole"));
    EXPECT_EQ(HC_Insert_Shell(3, tri, 7, twoPointHole), -1);
    EXPECT_THAT(lastMessage(), ::testing::HasSubstr("a hole needs at least 3"));
    EXPECT_EQ(HC_Insert_Shell(3, tri, 8, hugeHole), -1);
    EXPECT_THAT(lastMessage(), ::testing::HasSubstr("runs past its end"));
    EXPECT_EQ(HC_Insert_Shell(3, tri, 8, holeOutOfRange), -1);
    EXPECT_THAT(lastMessage(), ::testing::HasSubstr("names point 3 at position 7"));
    // Each refused call reports exactly once: three polylines, two markers and eight shells make
    // 13.
    EXPECT_EQ(reports.size(), 13u);
    EXPECT_TRUE(ShowContents(picture).empty());

    reports.clear();
    const HC_KEY shell = HC_Insert_Shell(3, tri, 4, goodFaces);
    EXPECT_TRUE(reports.empty()) << lastMessage();
    const Geometry geometry = ShowGeometry(shell);
    EXPECT_EQ(geometry.type, Entity::Type::Shell);
    EXPECT_EQ(geometry.points.size(), 3u);
    // The face list comes back as it was given, counts included; the shell with holes below keeps
    // its negative counts too.
    EXPECT_EQ(geometry.faces, std::vector<int>(goodFaces, goodFaces + 4));
    const HC_KEY holed = HC_Insert_Shell(3, tri, 12, withHole); // a face may have several
    EXPECT_TRUE(reports.empty()) << lastMessage();
    EXPECT_EQ(ShowGeometry(holed).faces, std::vector<int>(withHole, withHole + 12));

    HC_Close_Segment();
    // The marker itself is fine, so the lack of an open segment is the only reason to refuse it.
    EXPECT_EQ(HC_Insert_Marker(0, 0, 0), -1);
    EXPECT_EQ(lastMessage(), "no segment is open");
}

// These functions throw std::invalid_argument directly and do not go through the error handler.
// The root is a valid key, but it names a segment and so has no geometry to show.
TEST_F(SegmentStack, TheCxxSideRefusesKeysThatNameNoSegment) {
    HC_Open_Segment("/picture");
    const HC_KEY marker = HC_Insert_Marker(0, 0, 0);
    EXPECT_THROW(ShowContents(marker), std::invalid_argument);
    EXPECT_THROW(ShowRenderingOptions(999999999), std::invalid_argument);
    EXPECT_THROW(ShowGeometry(RootKey()), std::invalid_argument);
}

// Each allocation of a create fails in turn: the call may fail, but the tree stays whole, so
// the segment is either absent or listed once under a name that finds it.
TEST_F(SegmentStack, ACreateThatRunsOutOfMemoryLeavesTheTreeWhole) {
    ALLOCFAIL_REQUIRE_LIBRARY_ALLOCATIONS();
    // There is no upper bound in the loop: n grows until the call finishes with fewer than n
    // allocations. That pass has no failure in it and has to succeed.
    for (std::int64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        HC_KEY key = -1;
        bool triggered = false;
        {
            // The failure is armed only inside this block, so that the checks after it can
            // allocate. Whether it struck is read before the block ends.
            allocfail::ScopedFailure failure(n);
            key = HC_Create_Segment("/view");
            triggered = allocfail::Triggered();
        }
        if (!triggered) {
            EXPECT_GT(key, 0);
            break;
        }
        // A failed create may leave nothing or one whole segment, but not two entries.
        ASSERT_LE(ShowContents(RootKey()).size(), 1u);
        // Finds the segment if the failed call left one and creates it if not. Either way the root
        // must then list exactly one, with this key; an entry that its name does not find would
        // make two.
        const HC_KEY found = HC_Create_Segment("/view");
        const std::vector<Entity> contents = ShowContents(RootKey());
        ASSERT_EQ(contents.size(), 1u);
        EXPECT_EQ(contents[0].key, found);
        // Removes the segment so that the next pass creates it from nothing again.
        HC_Delete_By_Key(found);
    }
}

// Each allocation of a delete fails in turn, each time in a fresh system: the segment and all
// it holds are either gone or still there whole, never detached but alive.
TEST_F(SegmentStack, ADeleteThatRunsOutOfMemoryDeletesAllOrNothing) {
    ALLOCFAIL_REQUIRE_LIBRARY_ALLOCATIONS();
    for (std::int64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        // Each pass needs the whole tree, and the delete of the pass before may have removed it.
        Reset();
        HC_Define_System_Options("fatal errors = off");
        const HC_KEY model = HC_Open_Segment("/model");
        const HC_KEY marker = HC_Insert_Marker(0, 0, 0);
        const HC_KEY part = HC_Open_Segment("part");
        const HC_KEY line = insertLine({0, 0, 0}, {1, 1, 1});
        HC_Close_Segment();
        // "model" is closed by now, as the delete would otherwise be refused for an open segment
        // and not put to the test.
        HC_Close_Segment();
        bool triggered = false;
        {
            allocfail::ScopedFailure failure(n);
            HC_Delete_By_Key(model);
            triggered = allocfail::Triggered();
        }
        // Whether the root still lists "model" decides what all four keys must say. If it is
        // listed, everything in it must be alive; if not, everything must be gone, so a
        // half-finished delete fails for at least one key.
        const bool listed = ShowContents(RootKey()).size() == 1;
        for (const HC_KEY key : {model, marker, part, line})
            EXPECT_EQ(HC_Show_Existence_By_Key(key), listed ? 1 : 0) << "key " << key;
        if (!triggered) {
            // With no allocation failing, the delete has no excuse, so "model" must be gone before
            // the loop ends.
            EXPECT_FALSE(listed);
            break;
        }
    }
}

} // namespace
} // namespace hoops::test
