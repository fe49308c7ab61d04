// Faces into triangles: whatever a face's shape, its triangles cover exactly its area (the
// outer boundary less its holes), all wound as the face is.
#include <render/Triangles.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace hoops::render::test {
namespace {

struct Shape {
    std::string name;
    std::vector<HC_POINT> points;
    std::vector<int> faces;
    double area; // of the faces seen from +z; negative when they face -z
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

// Signed area in the plane z = 0 (positive counter-clockwise seen from +z).
double signedArea(const HC_POINT& a, const HC_POINT& b, const HC_POINT& c) {
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

class FaceShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(FaceShapes, TrianglesCoverTheFaceLessItsHolesWoundAsTheFace) {
    const Shape& shape = GetParam();
    const ShellTriangles made = TriangulateShell(shape.points, shape.faces);
    ASSERT_EQ(made.triangles.size() % 3, 0u);
    double area = 0;
    for (std::size_t i = 0; i < made.triangles.size(); i += 3) {
        const double a =
            signedArea(made.points.at(made.triangles[i]), made.points.at(made.triangles[i + 1]),
                       made.points.at(made.triangles[i + 2]));
        EXPECT_GE(a * shape.area, -1e-9) << "triangle " << i / 3 << " is wound the wrong way";
        area += a;
    }
    EXPECT_NEAR(area, shape.area, 1e-5);
}

// A square 4 across with a hole 2 across, the hole wound either way.
const std::vector<HC_POINT> kRing = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                     {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};

INSTANTIATE_TEST_SUITE_P(
    Shapes, FaceShapes,
    ::testing::Values(
        Shape{"triangle", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {3, 0, 1, 2}, 2},
        Shape{"convex quad facing down",
              {{0, 0, 0}, {0, 1, 0}, {3, 1, 0}, {3, 0, 0}},
              {4, 0, 1, 2, 3},
              -3},
        // An L: a fan from its first corner would cover the notch.
        Shape{"concave L",
              {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
              {6, 2, 3, 4, 5, 0, 1},
              5},
        Shape{"ring, hole wound against", kRing, {4, 0, 1, 2, 3, -4, 4, 7, 6, 5}, 12},
        Shape{"ring, hole wound alike", kRing, {4, 0, 1, 2, 3, -4, 4, 5, 6, 7}, 12},
        Shape{"two holes",
              {{0, 0, 0},
               {6, 0, 0},
               {6, 2, 0},
               {0, 2, 0},
               {1, 0.5f, 0},
               {2, 0.5f, 0},
               {2, 1.5f, 0},
               {1, 1.5f, 0},
               {4, 0.5f, 0},
               {5, 0.5f, 0},
               {5, 1.5f, 0},
               {4, 1.5f, 0}},
              {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, -4, 8, 9, 10, 11},
              10},
        Shape{"no area", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {4, 0, 1, 2, 3}, 0},
        Shape{"a face and its neighbour",
              {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
              {4, 0, 1, 2, 3, 4, 1, 4, 5, 2},
              2}),
    [](const ::testing::TestParamInfo<Shape>& shape) {
        std::string name = shape.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A bow tie crosses itself: the tessellator adds the crossing point.
TEST(FaceTriangles, ABowTieIsSplitAtItsCrossingIntoTwoTriangles) {
    const std::vector<HC_POINT> points = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};
    const ShellTriangles made = TriangulateShell(points, {4, 0, 1, 2, 3});
    ASSERT_EQ(made.points.size(), 5u);
    EXPECT_FLOAT_EQ(made.points[4].x, 1);
    EXPECT_FLOAT_EQ(made.points[4].y, 1);
    EXPECT_EQ(made.triangles.size(), 6u);
}

} // namespace
} // namespace hoops::render::test
