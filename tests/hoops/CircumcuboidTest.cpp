// The bounding cuboid of a segment over its geometry and subsegments, kept current as the
// scene changes.
#include "HoopsTestSupport.h"

namespace hoops::test {
namespace {

// Builds small segment trees below an open /picture segment and compares the box computed for a
// name with exact corners. Tests close what they opened before asking, so relative names such as
// "1/deep" start at /picture. The inherited reports list tells a segment with no box, which
// reports nothing, from a failed call.
class Circumcuboid : public HoopsTest {
protected:
    HC_KEY picture = -1;
    void SetUp() override {
        HoopsTest::SetUp();
        picture = openPicture();
    }
};

// The box of "name" below the open segment, or nothing.
std::optional<std::pair<HC_POINT, HC_POINT>> box(const char* name) {
    // Sentinel corners: a call that returns 0 must leave them as they were.
    HC_POINT min{7, 7, 7};
    HC_POINT max{7, 7, 7};
    if (!HC_Compute_Circumcuboid(name, &min, &max)) {
        EXPECT_EQ(min.x, 7); // nothing written
        EXPECT_EQ(max.z, 7);
        return std::nullopt;
    }
    return std::make_pair(min, max);
}

void expectBox(const char* name, HC_POINT min, HC_POINT max) {
    const auto b = box(name);
    // Ends only this helper, before the empty optional is dereferenced; the calling test runs on.
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(b->first.x, min.x);
    EXPECT_EQ(b->first.y, min.y);
    EXPECT_EQ(b->first.z, min.z);
    EXPECT_EQ(b->second.x, max.x);
    EXPECT_EQ(b->second.y, max.y);
    EXPECT_EQ(b->second.z, max.z);
}

TEST_F(Circumcuboid, CoversGeometryOfNestedSegments) {
    HC_Open_Segment("1");
    insertLine({0, 0, 0}, {1, 1, 1});
    // One open takes both levels, so a single close returns to "1".
    HC_Open_Segment("deep/deeper");
    HC_Insert_Marker(-3, 0.5, 4);
    HC_Close_Segment();
    HC_Open_Segment("side");
    const HC_POINT points[] = {{0, -2, -2.5f}, {0.5f, 0, 0}, {0, 0.25f, 0}};
    const int faces[] = {3, 0, 1, 2};
    HC_Insert_Shell(3, points, 4, faces);
    HC_Close_Segment();
    HC_Close_Segment();

    // The marker gives x -3 and z 4, the shell y -2 and z -2.5, the line x 1 and y 1.
    expectBox("1", {-3, -2, -2.5f}, {1, 1, 4});
    expectBox("1/deep", {-3, 0.5f, 4}, {-3, 0.5f, 4});
    expectBox("/picture/1/side", {0, -2, -2.5f}, {0.5f, 0.25f, 0});
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

TEST_F(Circumcuboid, ASegmentWithoutGeometryHasNoBoxAndAnUnknownOneIsAnError) {
    HC_Open_Segment("1/empty/emptier");
    HC_Close_Segment();
    EXPECT_FALSE(box("1"));
    EXPECT_TRUE(reports.empty()) << lastMessage();
    EXPECT_FALSE(box("2"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "no segment \"2\" exists");
    HC_POINT min{};
    // "1" is empty but known, so the second report comes from the null corner.
    EXPECT_EQ(HC_Compute_Circumcuboid("1", &min, nullptr), 0);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(Circumcuboid, FollowsInsertionsAndDeletionsBelow) {
    HC_Open_Segment("1");
    const HC_KEY near = HC_Insert_Marker(0, 0, 0);
    HC_Open_Segment("far");
    const HC_KEY far = HC_Insert_Marker(10, 10, 10);
    HC_Close_Segment();
    HC_Close_Segment();
    // Asking now matters: later changes must correct a box already computed.
    expectBox("1", {0, 0, 0}, {10, 10, 10});

    HC_Open_Segment("1/far");
    HC_Insert_Marker(-5, 20, 0); // grows the boxes that were computed
    HC_Close_Segment();
    expectBox("1", {-5, 0, 0}, {10, 20, 10});

    HC_Delete_By_Key(far);
    // Left are (0, 0, 0) and (-5, 20, 0), so the largest z falls from 10 to 0.
    expectBox("1", {-5, 0, 0}, {0, 20, 0});
    HC_Delete_By_Key(HC_Create_Segment("1/far"));
    expectBox("1", {0, 0, 0}, {0, 0, 0});
    HC_Delete_By_Key(near);
    EXPECT_FALSE(box("1"));
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

} // namespace
} // namespace hoops::test
