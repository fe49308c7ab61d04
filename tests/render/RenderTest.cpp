// The renderer on small scenes made to show one fault each. The checks compare pictures with
// each other (on against off, weight 1 against 5) or with what the camera computes, so they
// hold whatever the driver's exact pixels.
#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <render/Render.h>

#include "Pictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace hoops::render::test {
namespace {

class Render : public ::testing::Test {
protected:
    HC_KEY picture = -1;
    Pixel background{};

    void SetUp() override {
        Reset();
        SetErrorHandler([](const Report& report) { FAIL() << FormatReport(report); });
        picture = HC_Open_Segment("/picture");
        background = at(render(Camera{}, 8, 8), 4, 4);
    }
    void TearDown() override {
        while (OpenDepth() > 0)
            HC_Close_Segment();
        Reset();
    }

    Image render(const Camera& camera, int width = 101, int height = 101) {
        try {
            return RenderSegment(picture, camera, width, height);
        } catch (const RenderUnavailable& e) {
            ADD_FAILURE() << e.what();
            throw;
        }
    }

    int countNot(const Image& image, const Pixel& colour) const {
        int n = 0;
        eachPixel(image, [&](int, int, const Pixel& p) { n += p != colour ? 1 : 0; });
        return n;
    }
};

// Seen from +z (or -z) down onto the plane z = 0, the field 4 units wide.
Camera fromAbove(double height = 5) {
    Camera c;
    c.position = {0, 0, height};
    c.target = {0, 0, 0};
    c.up = {0, 1, 0};
    c.fieldWidth = 4;
    c.fieldHeight = 4;
    return c;
}

// A square of that half size round (cx, cy) in the plane z; its front faces +z or -z.
void insertSquare(float half, float z, bool facingUp = true, float cx = 0, float cy = 0) {
    const HC_POINT points[] = {{cx - half, cy - half, z},
                               {cx + half, cy - half, z},
                               {cx + half, cy + half, z},
                               {cx - half, cy + half, z}};
    const int up[] = {4, 0, 1, 2, 3};
    const int down[] = {4, 0, 3, 2, 1};
    HC_Insert_Shell(4, points, 5, facingUp ? up : down);
}

// Pictures are opaque, whatever blends into them: laid over another background, none lets it
// through.
void expectOpaque(const Image& image) {
    int seeThrough = 0;
    eachPixel(image, [&](int, int, const Pixel& p) { seeThrough += p[3] != 255 ? 1 : 0; });
    EXPECT_EQ(seeThrough, 0);
}

void insertLine(HC_POINT a, HC_POINT b) {
    const HC_POINT points[] = {a, b};
    HC_Insert_Polyline(2, points);
}

TEST_F(Render, TheShadowDarkensOnlyThePlaneAroundAndBelowTheModel) {
    HC_Set_Color("faces = red");
    insertSquare(0.5f, 1);
    // Seen from the side and above, so the plane below the square shows beside it.
    Camera camera;
    camera.position = {0, -6, 5};
    camera.target = {0, 0, 0.5};
    camera.up = {0, 0, 1};
    camera.fieldWidth = camera.fieldHeight = 4;
    const Image off = render(camera);
    HC_Set_Rendering_Options("simple shadow = (on, plane = (0, 0, 1, 0), light = (0, 0, 1), "
                             "blurring = 2, color = black)");
    const Image on = render(camera);
    int darker = 0;
    eachPixel(on, [&](int x, int y, const Pixel& p) {
        const Pixel before = at(off, x, y);
        if (p == before)
            return;
        // Only the background changes, and only to darker.
        ASSERT_EQ(before, background) << "at " << x << "," << y;
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_LT(p[c], before[c]) << "at " << x << "," << y;
        ++darker;
    });
    EXPECT_GT(darker, 200);
    expectOpaque(on);

    HC_Set_Rendering_Options("no simple shadow");
    const Image removed = render(camera);
    EXPECT_EQ(removed.rgba, off.rgba);
}

TEST_F(Render, LinePixelsGrowInProportionToTheLineWeight) {
    insertLine({-1.8f, -0.3f, 0}, {1.8f, 0.4f, 0});
    const auto linePixels = [&](double weight) {
        HC_Set_Line_Weight(weight);
        return countNot(render(fromAbove(), 201, 201), background);
    };
    const int one = linePixels(1);
    const int five = linePixels(5);
    ASSERT_GT(one, 150);
    const double ratio = static_cast<double>(five) / one;
    EXPECT_GT(ratio, 4.0) << one << " and " << five << " pixels";
    EXPECT_LT(ratio, 6.0) << one << " and " << five << " pixels";
}

TEST_F(Render, WeightsBeyondTheDriversWidestLineDrawTheWidestLine) {
    insertLine({-1.8f, 0, 0}, {1.8f, 0, 0});
    const auto middleColumn = [&](double weight) {
        HC_Set_Line_Weight(weight);
        const Image image = render(fromAbove(), 401, 401);
        int pixels = 0;
        for (int y = 0; y < image.height; ++y)
            pixels += at(image, 200, y) != background ? 1 : 0;
        return pixels;
    };
    const int hundred = middleColumn(100);
    EXPECT_NEAR(hundred, 100, 2);
    const int widest = middleColumn(1000);
    EXPECT_GE(widest, hundred);
    for (const double weight : {300.0, 400.0, 5000.0})
        EXPECT_EQ(middleColumn(weight), widest) << "weight " << weight;
}

TEST_F(Render, LinesAndMarkersBeyondTheLargestBufferAreDrawnInPiecesShellsRefused) {
    // A zigzag of 41 points, wide (so its corners are dots) and anti-aliased, and markers.
    std::vector<HC_POINT> zigzag;
    for (int i = 0; i <= 40; ++i)
        zigzag.push_back({-1.8f + 0.09f * static_cast<float>(i), i % 2 ? 0.5f : -0.5f, 0});
    HC_Insert_Polyline(static_cast<int>(zigzag.size()), zigzag.data());
    for (const float x : {-1.0f, 0.0f, 1.0f})
        HC_Insert_Marker(x, 1.2f, 0);
    HC_Set_Line_Weight(3);
    HC_Set_Rendering_Options("anti-alias = (lines = on)");
    const Image whole = render(fromAbove());
    // 24 bytes a vertex: pieces of 2, 4 and 10 vertices.
    for (const std::size_t bytes : {std::size_t{48}, std::size_t{100}, std::size_t{240}})
        EXPECT_EQ(RenderSegment(picture, fromAbove(), 101, 101, bytes).rgba, whole.rgba)
            << bytes << " bytes";

    insertSquare(0.5f, 0);
    // 40 bytes a face vertex.
    EXPECT_NO_THROW(RenderSegment(picture, fromAbove(), 101, 101, 4 * 40));
    try {
        RenderSegment(picture, fromAbove(), 101, 101, 4 * 40 - 1);
        ADD_FAILURE() << "a shell beyond the largest buffer was drawn";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot render: the shells' vertices need 160 bytes, more than "
                               "the 159 of the largest buffer");
    }
}

TEST_F(Render, AntiAliasedLinesAndMultisampledFacesHaveEdgesOfIntermediateValues) {
    HC_Set_Color("lines = black, faces = blue");
    HC_Set_Line_Weight(2);
    insertLine({-1.8f, -1.5f, 0}, {1.8f, -0.4f, 0});
    const HC_POINT triangle[] = {{-1.5f, 0, 0}, {1.7f, 0.3f, 0}, {-0.2f, 1.8f, 0}};
    const int face[] = {3, 0, 1, 2};
    HC_Insert_Shell(3, triangle, 4, face);
    const Camera camera = fromAbove();

    const Image plain = render(camera);
    const Pixel faceColour = at(plain, 37, 35);
    ASSERT_NE(faceColour, background);
    const Pixel black{0, 0, 0, 255};
    int mixed = 0;
    eachPixel(plain, [&](int, int, const Pixel& p) {
        mixed += p != background && p != black && p != faceColour ? 1 : 0;
    });
    EXPECT_EQ(mixed, 0) << "without anti-aliasing every pixel is one of the three colours";

    HC_Set_Rendering_Options("anti-alias = (lines = on)");
    const Image smoothLines = render(camera);
    // Only the line's pixels: the lower half of the picture holds the line and no face.
    int lineMixed = 0;
    eachPixel(smoothLines, [&](int, int y, const Pixel& p) {
        lineMixed += y > 62 && p != background && p != black ? 1 : 0;
    });
    EXPECT_GT(lineMixed, 40);
    expectOpaque(smoothLines);

    HC_Set_Rendering_Options("anti-alias = (lines = off)");
    HC_Set_Driver_Options("anti-alias = 4");
    const Image smoothFaces = render(camera);
    int faceMixed = 0;
    eachPixel(smoothFaces, [&](int, int y, const Pixel& p) {
        faceMixed += y < 55 && p != background && p != faceColour ? 1 : 0;
    });
    EXPECT_GT(faceMixed, 40);
    // The lines stay sharp while the faces are multisampled.
    int lineSharp = 0;
    eachPixel(smoothFaces, [&](int, int y, const Pixel& p) {
        lineSharp += y > 62 && p != background && p != black ? 1 : 0;
    });
    EXPECT_EQ(lineSharp, 0);
}

// Half a cylinder of 16 flat facets along y, its round side towards +z.
void insertHalfCylinder() {
    constexpr int kFacets = 16;
    std::vector<HC_POINT> points;
    std::vector<int> faces;
    for (int i = 0; i <= kFacets; ++i) {
        const double angle = 3.14159265358979 * i / kFacets;
        const auto x = static_cast<float>(-1.5 * std::cos(angle));
        const auto z = static_cast<float>(1.5 * std::sin(angle));
        points.push_back({x, -1.5f, z});
        points.push_back({x, 1.5f, z});
    }
    for (int i = 0; i < kFacets; ++i)
        faces.insert(faces.end(), {4, 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    HC_Insert_Shell(static_cast<int>(points.size()), points.data(), static_cast<int>(faces.size()),
                    faces.data());
}

std::set<Pixel> coloursAlongRow(const Image& image, int y, const Pixel& skip) {
    std::set<Pixel> out;
    for (int x = 0; x < image.width; ++x)
        if (at(image, x, y) != skip)
            out.insert(at(image, x, y));
    return out;
}

TEST_F(Render, FlatShadingGivesOneValuePerFacetAndSmoothShadingAGradient) {
    insertHalfCylinder();
    const Camera camera = fromAbove(8);
    const Image smooth = render(camera, 201, 201);
    HC_Set_Rendering_Options("no lighting interpolation");
    const Image flat = render(camera, 201, 201);
    const std::size_t flatValues = coloursAlongRow(flat, 100, background).size();
    const std::size_t smoothValues = coloursAlongRow(smooth, 100, background).size();
    EXPECT_LE(flatValues, 16u);
    EXPECT_GE(flatValues, 8u); // facets differ from each other
    EXPECT_GT(smoothValues, 2 * flatValues);
}

TEST_F(Render, BackplaneCullingHidesFacesSeenFromBehindOnly) {
    insertSquare(0.5f, 0, false, -1); // left: seen from behind by the camera above
    insertSquare(0.5f, 0, true, 1);   // right: seen from the front
    const Image both = render(fromAbove());
    EXPECT_NE(at(both, 25, 50), background);
    EXPECT_NE(at(both, 75, 50), background);
    HC_Set_Heuristics("backplane culling");
    const Image culled = render(fromAbove());
    EXPECT_EQ(at(culled, 25, 50), background);
    EXPECT_EQ(at(culled, 75, 50), at(both, 75, 50));
    HC_Set_Heuristics("no backplane culling");
    EXPECT_EQ(render(fromAbove()).rgba, both.rgba);
}

// A grid of columns x rows squares, two triangles each, over the square of that half size at
// z = 0, facing +z.
void insertGrid(int columns, int rows, float half) {
    std::vector<HC_POINT> points;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            points.push_back(
                {-half + 2 * half * static_cast<float>(x) / static_cast<float>(columns),
                 -half + 2 * half * static_cast<float>(y) / static_cast<float>(rows), 0});
    std::vector<int> faces;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const int corner = y * (columns + 1) + x;
            faces.insert(faces.end(), {3, corner, corner + 1, corner + columns + 2});
            faces.insert(faces.end(), {3, corner, corner + columns + 2, corner + columns + 1});
        }
    HC_Insert_Shell(static_cast<int>(points.size()), points.data(), static_cast<int>(faces.size()),
                    faces.data());
}

// Enough faces for the renderer to draw them in several pieces (40,400 triangles, the pieces'
// ends inside each grid): the same grid twice, red and then blue. Where faces are equally near
// the later wins, so every triangle drawn, in order, gives the picture of the blue grid alone.
TEST_F(Render, ManyFacesDrawnInPiecesAreEachDrawnOnceInOrder) {
    for (const char* colour : {"red", "blue"}) {
        HC_Open_Segment(colour);
        HC_Set_Color((std::string("faces = ") + colour).c_str());
        insertGrid(100, 101, 1.5f);
        HC_Close_Segment();
    }
    const Image both = render(fromAbove());
    HC_Open_Segment("red");
    HC_Set_Visibility("no faces");
    HC_Close_Segment();
    const Image blue = render(fromAbove());
    const Pixel centre = at(blue, 50, 50);
    ASSERT_GT(centre[2], centre[0]);
    EXPECT_EQ(both.rgba, blue.rgba);
}

// The mean position of the pixels that are not the background.
std::array<double, 2> centroid(const Image& image, const Pixel& background) {
    double sx = 0, sy = 0;
    int n = 0;
    eachPixel(image, [&](int x, int y, const Pixel& p) {
        if (p == background)
            return;
        sx += x;
        sy += y;
        ++n;
    });
    return {sx / n, sy / n};
}

TEST_F(Render, AMarkerAtTheTargetIsInTheCentreAndMovesAsTheCameraMoves) {
    HC_Set_Color("markers = red");
    HC_Insert_Marker(1, 2, 3);
    Camera camera;
    camera.position = {1, -4, 3};
    camera.target = {1, 2, 3};
    camera.up = {0, 0, 1};
    camera.fieldWidth = 5;
    camera.fieldHeight = 5;
    const Image centred = render(camera);
    EXPECT_EQ(at(centred, 50, 50), (Pixel{255, 0, 0, 255}));
    const auto c = centroid(centred, background);
    EXPECT_NEAR(c[0], 50, 0.01);
    EXPECT_NEAR(c[1], 50, 0.01);

    // Moving the camera 0.5 to its right and 0.25 up moves the marker left and down by that
    // share of the field: 101 pixels for 5 units.
    camera.position[0] += 0.5;
    camera.target[0] += 0.5;
    camera.position[2] += 0.25;
    camera.target[2] += 0.25;
    const auto moved = centroid(render(camera), background);
    EXPECT_NEAR(moved[0], 50 - 0.5 * 101 / 5, 0.6);
    EXPECT_NEAR(moved[1], 50 + 0.25 * 101 / 5, 0.6);

    // A wider picture shows more across; the scale stays the field's height.
    const auto wide = centroid(render(camera, 201, 101), background);
    EXPECT_NEAR(wide[0], 100 - 0.5 * 101 / 5, 0.6);
}

TEST_F(Render, ColoursByNameAndByValueReachThePictureAndAreInherited) {
    HC_Set_Color("faces = (r = 0.2, g = 0.4, b = 0.8), lines = (r = 0, g = 1, b = 0.5)");
    insertSquare(0.5f, 0);
    insertLine({-1.8f, -1.5f, 0}, {1.8f, -1.5f, 0});
    HC_Open_Segment("named");
    HC_Set_Color("faces = yellow");
    const HC_POINT points[] = {{1, 1, 0}, {1.8f, 1, 0}, {1.8f, 1.8f, 0}, {1, 1.8f, 0}};
    const int face[] = {4, 0, 1, 2, 3};
    HC_Insert_Shell(4, points, 5, face);
    HC_Close_Segment();
    HC_Open_Segment("inherits");
    insertLine({-1.8f, 1.5f, 0}, {0, 1.5f, 0});
    HC_Close_Segment();
    const Image image = render(fromAbove());

    // Faces are lit: the levels keep their proportions, less the white highlight all share
    // (0.2, 0.4, 0.8 step up by 0.2 and 0.4).
    const Pixel valued = at(image, 50, 50);
    EXPECT_NEAR(valued[2] - valued[1], 2.0 * (valued[1] - valued[0]), 3);
    EXPECT_GT(valued[2], 150);
    const Pixel named = at(image, 88, 12);
    EXPECT_GT(named[0], 150);
    EXPECT_EQ(named[0], named[1]);
    EXPECT_LT(named[2], 40);
    // Lines are not lit: their colour is exact, in the segment and below it.
    EXPECT_EQ(at(image, 50, 88), (Pixel{0, 255, 128, 255}));
    EXPECT_EQ(at(image, 20, 12), (Pixel{0, 255, 128, 255}));
}

// Faces drawn by their shape: the background shows in a concave face's notch and in a hole,
// and the face itself all round them.
TEST_F(Render, ConcaveFacesAndHolesShowTheBackgroundInside) {
    struct Case {
        const char* name;
        std::vector<HC_POINT> points;
        std::vector<int> faces;
    };
    const std::vector<HC_POINT> ring = {{-1.5f, -1.5f, 0}, {1.5f, -1.5f, 0},  {1.5f, 1.5f, 0},
                                        {-1.5f, 1.5f, 0},  {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0},
                                        {0.5f, 0.5f, 0},   {-0.5f, 0.5f, 0}};
    // A U whose gap is the middle of the picture: fanned from its first corner it would be
    // filled.
    const std::vector<HC_POINT> u = {{-1.5f, -1.5f, 0}, {1.5f, -1.5f, 0}, {1.5f, 1.5f, 0},
                                     {0.5f, 1.5f, 0},   {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0},
                                     {-0.5f, 1.5f, 0},  {-1.5f, 1.5f, 0}};
    const Case cases[] = {
        {"ring", ring, {4, 0, 1, 2, 3, -4, 4, 7, 6, 5}},
        {"U", u, {8, 3, 4, 5, 6, 7, 0, 1, 2}},
    };
    HC_Set_Color("faces = red");
    for (const Case& c : cases) {
        const HC_KEY shell = HC_Insert_Shell(static_cast<int>(c.points.size()), c.points.data(),
                                             static_cast<int>(c.faces.size()), c.faces.data());
        const Image image = render(fromAbove());
        EXPECT_EQ(at(image, 50, 50), background) << c.name << ": the inside is filled";
        EXPECT_EQ(at(image, 50, 56), background) << c.name;
        for (const auto& [x, y] : {std::pair{15, 15}, {85, 15}, {50, 85}, {15, 85}, {85, 85}})
            EXPECT_NE(at(image, x, y), background) << c.name << " at " << x << "," << y;
        HC_Delete_By_Key(shell);
    }
}

// A white square from above, with its edges on or off, weight 1 or 6: the pixels darker than
// the face.
TEST_F(Render, EdgesOutlineFacesInTheEdgeColourWithTheLineWeight) {
    HC_Set_Color("faces = white");
    HC_Set_Rendering_Options("no lighting interpolation");
    const HC_POINT points[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const int faces[] = {3, 0, 1, 2, 3, 0, 2, 3}; // two faces sharing the diagonal 0-2
    HC_Insert_Shell(4, points, 8, faces);
    const Image plain = render(fromAbove(), 201, 201);
    const Pixel face = at(plain, 60, 100);
    const auto darkPixels = [&](const Image& image) {
        int n = 0;
        eachPixel(image, [&](int, int, const Pixel& p) {
            n += p != background && p[0] + 40 < face[0] ? 1 : 0;
        });
        return n;
    };
    EXPECT_EQ(darkPixels(plain), 0);

    HC_Set_Visibility("edges = on");
    const Image outlined = render(fromAbove(), 201, 201);
    EXPECT_EQ(at(outlined, 100, 100), (Pixel{0, 0, 0, 255})); // the shared edge, in black
    EXPECT_EQ(at(outlined, 60, 100), face);
    const int thin = darkPixels(outlined);
    // The outline is 4 sides of 100 pixels and the diagonal 141: drawn in front of the faces.
    EXPECT_GT(thin, 450);
    EXPECT_LT(thin, 800);

    HC_Set_Line_Weight(6);
    const int wide = darkPixels(render(fromAbove(), 201, 201));
    EXPECT_GT(wide, 4 * thin);

    HC_Set_Color("edges = blue");
    HC_Set_Visibility("faces = off");
    const Image edgesOnly = render(fromAbove(), 201, 201);
    EXPECT_EQ(at(edgesOnly, 100, 100), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(edgesOnly, 60, 100), background);
}

// Each kind switched off on the picture is hidden in the subsegment that holds the geometry,
// and only that kind.
TEST_F(Render, VisibilityHidesEachKindOfGeometryAndIsInherited) {
    HC_Open_Segment("model");
    insertSquare(0.5f, 0);
    insertLine({-1.8f, -1.5f, 0}, {1.8f, -1.5f, 0});
    HC_Set_Color("markers = red");
    HC_Insert_Marker(1.5, 1.5, 0);
    HC_Close_Segment();
    const Image all = render(fromAbove());
    const std::pair<const char*, std::pair<int, int>> kinds[] = {
        {"faces", {50, 50}}, {"lines", {50, 88}}, {"markers", {88, 12}}};
    for (const auto& [kind, where] : kinds) {
        const auto [x, y] = where;
        ASSERT_NE(at(all, x, y), background) << kind;
        HC_Set_Visibility((std::string("no ") + kind).c_str());
        const Image hidden = render(fromAbove());
        EXPECT_EQ(at(hidden, x, y), background) << kind;
        for (const auto& [other, elsewhere] : kinds) {
            if (other != kind) {
                EXPECT_EQ(at(hidden, elsewhere.first, elsewhere.second),
                          at(all, elsewhere.first, elsewhere.second))
                    << kind << " hid " << other;
            }
        }
        HC_Set_Visibility((std::string(kind) + " = on").c_str());
    }
}

TEST_F(Render, BadSizesAndCamerasAreRefused) {
    for (const auto& [w, h] : {std::pair{0, 10}, {10, -1}, {kMaxImageSide + 1, 10}})
        EXPECT_THROW(RenderSegment(picture, Camera{}, w, h), std::invalid_argument);
    Camera atTarget;
    atTarget.position = atTarget.target;
    Camera upAlongSight;
    upAlongSight.up = {0, 0, 3};
    Camera noField;
    noField.fieldHeight = 0;
    Camera notFinite;
    notFinite.target[1] = std::nan("");
    // Float, in which the renderer draws, cannot place these: no picture would show anything.
    Camera beyondFloat;
    beyondFloat.position = {1e308, 0, 0};
    beyondFloat.target = {-1e308, 0, 0};
    Camera tooFar;
    tooFar.position = {0, 0, 2.1e5}; // the field is 2 wide
    Camera tooNear;
    tooNear.position = {0, 0, 1.9e-3};
    for (const Camera& camera :
         {atTarget, upAlongSight, noField, notFinite, beyondFloat, tooFar, tooNear})
        EXPECT_THROW(RenderSegment(picture, camera, 10, 10), std::invalid_argument);
    EXPECT_THROW(RenderSegment(picture + 1000, Camera{}, 10, 10), std::invalid_argument);
}

TEST_F(Render, AnUpOfAnyLengthIsItsDirection) {
    HC_Insert_Marker(0.5, 0.5, 0);
    const Image unit = render(fromAbove());
    for (const double length : {1e-200, 1e-310, 1e200}) {
        Camera camera = fromAbove();
        camera.up = {0, length, 0};
        EXPECT_EQ(render(camera).rgba, unit.rgba) << "up of length " << length;
    }
    Camera farthest = fromAbove(4 * kMaxDistanceToField);
    EXPECT_NE(countNot(render(farthest), background), 0);
}

TEST_F(Render, EmptyPictureIsTheBackgroundAndAPngHoldsItsSize) {
    const Image image = render(Camera{}, 7, 3);
    EXPECT_EQ(countNot(image, background), 0);
    const Image floor = ClearAndReadBack(7, 3);
    EXPECT_EQ(floor.rgba, image.rgba);
    const std::string png = EncodePng(image);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(png[19]), 7u); // IHDR width, big-endian
    EXPECT_EQ(static_cast<unsigned char>(png[23]), 3u);
}

// The pixels a PNG holds, read back with libpng.
std::vector<std::uint8_t> decodePng(const std::string& png) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&header, png.data(), png.size())) {
        ADD_FAILURE() << header.message;
        return {};
    }
    header.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(header));
    if (!png_image_finish_read(&header, nullptr, rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << header.message;
    }
    png_image_free(&header);
    return rgba;
}

// Every level keeps every pixel: for a picture that compresses well (the buffer first sized
// holds it) and for noise, which does not compress (the buffer grows while libpng writes).
// Level 9 gives the smaller file; a level outside 0 to 9 is refused with the range.
TEST(Png, EveryCompressionKeepsThePixels) {
    Image flat{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 200)};
    Image noise{64, 48, {}};
    Image gradient{300, 200, {}};
    std::mt19937 random(7);
    for (int i = 0; i < 64 * 48 * 4; ++i)
        noise.rgba.push_back(static_cast<std::uint8_t>(random()));
    for (int y = 0; y < gradient.height; ++y)
        for (int x = 0; x < gradient.width; ++x)
            for (const int value : {x, y, (x * y) / 64, 255})
                gradient.rgba.push_back(static_cast<std::uint8_t>(value));
    for (const Image* image : {&flat, &noise, &gradient}) {
        for (int level = kPngFastest; level <= kPngSmallest; ++level) {
            EXPECT_EQ(decodePng(EncodePng(*image, level)), image->rgba)
                << image->width << "x" << image->height << " at level " << level;
        }
    }
    EXPECT_LT(EncodePng(flat).size(), flat.rgba.size() / 8);
    EXPECT_GT(EncodePng(noise).size(), noise.rgba.size());
    EXPECT_LT(EncodePng(gradient, kPngSmallest).size(), EncodePng(gradient).size());
    for (const int level : {-1, 10, 1000}) {
        try {
            EncodePng(flat, level);
            ADD_FAILURE() << "level " << level << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the PNG compression must be from 0 to 9, not " + std::to_string(level));
        }
    }
}

} // namespace
} // namespace hoops::render::test
