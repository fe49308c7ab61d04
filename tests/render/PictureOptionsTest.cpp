// The driver options and heuristics that change a picture, each on a small scene made for it:
// what the option must do to which pixels, judged against the same scene without it.
#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <render/Render.h>

#include "Pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace hoops::render::test {
namespace {

// Seen from +z down onto the plane z = 0, the field 4 units wide: 101 pixels show 4 units.
Camera fromAbove() {
    Camera c;
    c.position = {0, 0, 5};
    c.fieldWidth = 4;
    c.fieldHeight = 4;
    return c;
}

// A square of that half size round (cx, cy) in the plane z; its points run counter-clockwise
// seen from +z, or clockwise.
void insertSquare(float half, float z, float cx = 0, float cy = 0, bool counterClockwise = true) {
    const HC_POINT points[] = {{cx - half, cy - half, z},
                               {cx + half, cy - half, z},
                               {cx + half, cy + half, z},
                               {cx - half, cy + half, z}};
    const int ccw[] = {4, 0, 1, 2, 3};
    const int cw[] = {4, 0, 3, 2, 1};
    HC_Insert_Shell(4, points, 5, counterClockwise ? ccw : cw);
}

class PictureOptions : public ::testing::Test {
protected:
    HC_KEY picture = -1;

    void SetUp() override {
        Reset();
        SetErrorHandler([](const Report& report) { FAIL() << FormatReport(report); });
        picture = HC_Open_Segment("/picture");
    }
    void TearDown() override {
        while (OpenDepth() > 0)
            HC_Close_Segment();
        Reset();
    }

    Image render(int width = 101, int height = 101) {
        return RenderSegment(picture, fromAbove(), width, height);
    }
};

// A red square, a green line below it and a blue marker above: lit faces, unlit lines and
// markers, and the background.
void insertColouredScene() {
    HC_Set_Color("faces = red, lines = green, markers = blue");
    insertSquare(0.6f, 0);
    const HC_POINT line[] = {{-1.5f, -1.2f, 0}, {1.5f, -1.2f, 0}};
    HC_Insert_Polyline(2, line);
    HC_Insert_Marker(0, 1.3f, 0);
}

constexpr Pixel kBlack{0, 0, 0, 255};

struct DriverCase {
    const char* name;
    const char* options;
    // What the option makes of each pixel, the plain picture's pixel beside it.
    std::function<void(const Image& plain, const Image& set)> check;
};

void PrintTo(const DriverCase& c, std::ostream* out) {
    *out << c.options;
}

// Every pixel of `set` against the same pixel of `plain`.
template <class Pair> void eachPair(const Image& plain, const Image& set, Pair pair) {
    ASSERT_EQ(plain.width, set.width);
    ASSERT_EQ(plain.height, set.height);
    eachPixel(set, [&](int x, int y, const Pixel& p) { pair(x, y, at(plain, x, y), p); });
}

const DriverCase kDriverCases[] = {
    {"GrayScale", "force gray scale",
     [](const Image& plain, const Image& set) {
         eachPair(plain, set, [](int x, int y, const Pixel&, const Pixel& p) {
             ASSERT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << x << "," << y;
         });
         // Red, green and blue each become a gray of its own brightness.
         EXPECT_NE(at(set, 50, 50), at(set, 50, 79));
         EXPECT_NE(at(set, 50, 50), at(plain, 50, 50));
     }},
    {"GammaCorrection", "gamma correction",
     [](const Image& plain, const Image& set) {
         eachPair(plain, set, [](int x, int y, const Pixel& before, const Pixel& p) {
             for (std::size_t c = 0; c < 3; ++c) {
                 // Levels rise, except the ends of the range, which stay.
                 if (before[c] == 0 || before[c] == 255) {
                     ASSERT_EQ(p[c], before[c]) << x << "," << y;
                 } else {
                     ASSERT_GT(p[c], before[c]) << x << "," << y;
                 }
             }
         });
     }},
    {"NumberOfColors", "number of colors = 8",
     [](const Image&, const Image& set) {
         std::set<Pixel> colours;
         eachPixel(set, [&](int, int, const Pixel& p) { colours.insert(p); });
         EXPECT_LE(colours.size(), 8u);
         EXPECT_GE(colours.size(), 4u); // the background, red, green and blue stay apart
         for (const Pixel& p : colours)
             for (std::size_t c = 0; c < 3; ++c)
                 EXPECT_TRUE(p[c] == 0 || p[c] == 255) << p[0] << " " << p[1] << " " << p[2];
     }},
    {"FewerColorsThanTwoLevelsOfEachAreGrays", "number of colors = 3",
     [](const Image&, const Image& set) {
         std::set<Pixel> colours;
         eachPixel(set, [&](int, int, const Pixel& p) { colours.insert(p); });
         EXPECT_LE(colours.size(), 3u);
         EXPECT_GE(colours.size(), 2u);
         for (const Pixel& p : colours)
             EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << p[0] << " " << p[1] << " " << p[2];
     }},
    {"Border", "border",
     [](const Image& plain, const Image& set) {
         eachPair(plain, set, [&](int x, int y, const Pixel& before, const Pixel& p) {
             const bool edge = x == 0 || y == 0 || x == set.width - 1 || y == set.height - 1;
             ASSERT_EQ(p, edge ? kBlack : before) << x << "," << y;
         });
     }},
    {"WindowOpacity", "window opacity = 0.25",
     [](const Image& plain, const Image& set) {
         const Pixel background = at(plain, 2, 2);
         int seeThrough = 0;
         eachPair(plain, set, [&](int x, int y, const Pixel& before, const Pixel& p) {
             // The colours stay; only where the background shows is it see-through.
             ASSERT_EQ((Pixel{p[0], p[1], p[2], 255}), before) << x << "," << y;
             ASSERT_EQ(p[3], before == background ? 64 : 255) << x << "," << y;
             seeThrough += p[3] < 255 ? 1 : 0;
         });
         EXPECT_GT(seeThrough, 101 * 101 / 2);
     }},
    {"LightScaling", "light scaling = 0.5",
     [](const Image& plain, const Image& set) {
         eachPair(plain, set, [](int x, int y, const Pixel& before, const Pixel& p) {
             // Only the lit faces change, to darker.
             if (p != before) {
                 ASSERT_LT(p[0], before[0]) << x << "," << y;
             }
         });
         EXPECT_NEAR(at(set, 50, 50)[0], at(plain, 50, 50)[0] / 2.0, 2);
         EXPECT_EQ(at(set, 50, 79), at(plain, 50, 79)); // the line is not lit
     }},
};

class DriverOptions : public PictureOptions, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverOptions, ChangeThePixelsTheyGovernAndNoOthers) {
    insertColouredScene();
    const Image plain = render();
    HC_Set_Driver_Options(GetParam().options);
    const Image set = render();
    GetParam().check(plain, set);
}

INSTANTIATE_TEST_SUITE_P(Picture, DriverOptions, ::testing::ValuesIn(kDriverCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The plain background (240, 242, 247) in two levels per channel: the nearest of them
// everywhere, or a mix of both whose mean keeps the level, in a pattern of 4x4 pixels where
// dithered.
TEST_F(PictureOptions, QuantizationChoosesHowAreasBetweenTwoLevelsAreDrawn) {
    const Image plain = render(64, 64);
    HC_Set_Driver_Options("number of colors = 8");
    const struct {
        const char* quantization;
        bool keepsTheMean, repeatsEvery4;
    } cases[] = {{"quantization = threshold", false, true},
                 {"quantization = dither", true, true},
                 {"quantization = error diffusion", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantization);
        HC_Set_Rendering_Options(c.quantization);
        const Image image = render(64, 64);
        double sum = 0;
        double plainSum = 0;
        bool periodic = true;
        eachPixel(image, [&](int x, int y, const Pixel& p) {
            for (std::size_t ch = 0; ch < 3; ++ch) {
                ASSERT_TRUE(p[ch] == 0 || p[ch] == 255) << x << "," << y;
            }
            sum += p[0];
            plainSum += at(plain, x, y)[0];
            periodic = periodic && p == at(image, x % 4, y % 4);
        });
        const double mean = sum / (64 * 64);
        const double plainMean = plainSum / (64 * 64);
        if (c.keepsTheMean) {
            EXPECT_NEAR(mean, plainMean, 4);
        } else {
            EXPECT_EQ(mean, 255);
        }
        EXPECT_EQ(periodic, c.repeatsEvery4);
    }
}

// Whatever blends into a picture (smooth lines and markers, multisampled edges, a shadow), it
// stays opaque, and the same scene gives the same bytes.
TEST_F(PictureOptions, PicturesAreOpaqueAndTheSameEachTime) {
    insertColouredScene();
    HC_Set_Rendering_Options("anti-alias = (lines = on), simple shadow = (on, plane = (0, 0, 1, "
                             "0.5), light = (0.3, 0.2, 1), blurring = 3)");
    HC_Set_Driver_Options("anti-alias = 4");
    const Image first = render();
    eachPixel(first, [](int x, int y, const Pixel& p) { ASSERT_EQ(p[3], 255) << x << "," << y; });
    EXPECT_EQ(render().rgba, first.rgba);
}

// A triangle whose slanted edges show multisampling: the rendering option's screen or shapes
// anti-aliasing draws what the driver's "anti-alias = 4" draws.
TEST_F(PictureOptions, RenderingAntiAliasOfTheScreenOrShapesMultisamplesFaces) {
    const HC_POINT triangle[] = {{-1.5f, -1, 0}, {1.7f, -0.7f, 0}, {-0.2f, 1.8f, 0}};
    const int face[] = {3, 0, 1, 2};
    HC_Insert_Shell(3, triangle, 4, face);
    const Image plain = render();
    HC_Set_Driver_Options("anti-alias = 4");
    const Image multisampled = render();
    HC_Set_Driver_Options("no anti-alias");
    ASSERT_NE(multisampled.rgba, plain.rgba);
    const struct {
        const char* antiAlias;
        bool faces;
    } cases[] = {{"anti-alias = (screen = on)", true},
                 {"anti-alias = (screen = off, shapes = on)", true},
                 {"anti-alias", true},
                 {"anti-alias = (lines = on, screen = off, shapes = off)", false},
                 {"no anti-alias", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.antiAlias);
        HC_Set_Rendering_Options(c.antiAlias);
        EXPECT_EQ(render().rgba, c.faces ? multisampled.rgba : plain.rgba);
    }
}

// The window covers the left half of the picture: there the scene as in a picture of that
// size, black elsewhere.
TEST_F(PictureOptions, ASubscreenDrawsTheWindowInItsPartOfThePictureOnly) {
    insertColouredScene();
    const Image half = render(51, 101);
    HC_Set_Driver_Options("subscreen = (-1, 0, -1, 1)");
    const Image set = render();
    eachPixel(set, [&](int x, int y, const Pixel& p) {
        ASSERT_EQ(p, x < 51 ? at(half, x, y) : kBlack) << x << "," << y;
    });
}

TEST_F(PictureOptions, PolygonHandednessChoosesWhichSideBackplaneCullingRemoves) {
    insertSquare(0.5f, 0, -1, 0, false); // left: clockwise seen from the camera
    insertSquare(0.5f, 0, 1, 0, true);   // right: counter-clockwise
    HC_Set_Heuristics("backplane culling");
    const struct {
        const char* handedness;
        bool leftShown, rightShown;
    } cases[] = {{"polygon handedness = right", false, true},
                 {"polygon handedness = left", true, false},
                 {"no polygon handedness", true, true}};
    const Pixel background = at(render(), 50, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handedness);
        HC_Set_Heuristics(c.handedness);
        const Image image = render();
        EXPECT_EQ(at(image, 25, 50) != background, c.leftShown);
        EXPECT_EQ(at(image, 75, 50) != background, c.rightShown);
    }
}

// A red square above a larger blue one, the red inserted first: with hidden surfaces the red
// is in front; without, the blue, drawn later, covers it.
TEST_F(PictureOptions, WithoutHiddenSurfacesLaterGeometryCoversEarlier) {
    HC_Open_Segment("near");
    HC_Set_Color("faces = red");
    insertSquare(0.5f, 1);
    HC_Close_Segment();
    HC_Open_Segment("far");
    HC_Set_Color("faces = blue");
    insertSquare(1.2f, 0);
    const HC_POINT line[] = {{-1.8f, 0, -1}, {1.8f, 0, -1}}; // below both, drawn last
    HC_Insert_Polyline(2, line);
    HC_Close_Segment();
    const Image hidden = render();
    EXPECT_GT(at(hidden, 50, 45)[0], at(hidden, 50, 45)[2]);
    EXPECT_NE(at(hidden, 50, 50), kBlack);
    HC_Set_Heuristics("no hidden surfaces");
    const Image ordered = render();
    EXPECT_GT(at(ordered, 50, 45)[2], at(ordered, 50, 45)[0]);
    EXPECT_EQ(at(ordered, 50, 50), kBlack);
}

// A dart whose notch is between its first two corners' neighbours: fanned from its first
// corner, a triangle covers the notch.
TEST_F(PictureOptions, WithoutConcavePolygonsFacesAreFannedFromTheirFirstCorner) {
    const HC_POINT points[] = {{1, 1, 0}, {0, 0, 0}, {-1, 1, 0}, {0, -1, 0}};
    const int face[] = {4, 0, 1, 2, 3};
    HC_Insert_Shell(4, points, 5, face);
    const Image shaped = render();
    const Pixel background = at(shaped, 5, 5);
    const int notchY = 50 - 13;  // (0, 0.5)
    const int insideY = 50 + 13; // (0, -0.5)
    EXPECT_EQ(at(shaped, 50, notchY), background);
    EXPECT_NE(at(shaped, 50, insideY), background);
    HC_Set_Heuristics("no concave polygons");
    const Image fanned = render();
    EXPECT_NE(at(fanned, 50, notchY), background);
    EXPECT_EQ(at(fanned, 50, insideY), at(shaped, 50, insideY));
}

// Squares about 5 and 40 pixels wide, and a line about 70 long.
TEST_F(PictureOptions, CullingBySizeLeavesOutObjectsUnderOrOverTheExtent) {
    insertSquare(0.1f, 0, -1, 0);
    insertSquare(0.8f, 0, 0.8f, 0);
    const HC_POINT line[] = {{-1.4f, -1.5f, 0}, {1.4f, -1.5f, 0}};
    HC_Insert_Polyline(2, line);
    const Pixel background = at(render(), 2, 2);
    const struct {
        const char* culling;
        bool small, large, longLine;
    } cases[] = {{"culling = (extent = 20)", false, true, true},
                 {"culling = (extent = 50)", false, false, true},
                 {"culling = (maximum extent = 20)", true, false, false},
                 {"no culling", true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.culling);
        // A maximum extent of 0 is no maximum.
        HC_Set_Heuristics("culling = (extent = 0, maximum extent = 0)");
        HC_Set_Heuristics(c.culling);
        const Image image = render();
        EXPECT_EQ(at(image, 25, 50) != background, c.small);
        EXPECT_EQ(at(image, 70, 50) != background, c.large);
        EXPECT_EQ(at(image, 50, 88) != background, c.longLine);
    }
}

} // namespace
} // namespace hoops::render::test
