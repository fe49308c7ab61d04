// What each display option does to the picture: one small scene per option, drawn without and
// with it, and the pixels the option must change (and those it must leave) checked.
#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <render/Render.h>

#include "Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace hoops::render::test {
namespace {

// Seen from straight above, the field 4 units wide at z = 0.
Camera fromAbove(double height) {
    Camera c;
    c.position = {0, 0, height};
    c.fieldWidth = c.fieldHeight = 4;
    return c;
}

HC_KEY square(const char* segment, float half, float z, float cx = 0, float cy = 0) {
    const HC_KEY key = HC_Open_Segment(segment);
    const HC_POINT points[] = {{cx - half, cy - half, z},
                               {cx + half, cy - half, z},
                               {cx + half, cy + half, z},
                               {cx - half, cy + half, z}};
    const int face[] = {4, 0, 1, 2, 3};
    HC_Insert_Shell(4, points, 5, face);
    HC_Close_Segment();
    return key;
}

// Sets an option text in a segment (by key) with the given setter.
void setIn(HC_KEY segment, void (*set)(const char*), const char* text) {
    HC_Open_Segment_By_Key(segment);
    set(text);
    HC_Close_Segment();
}

// The two pictures side by side, without on the left.
Image sideBySide(const Image& left, const Image& right) {
    Image out;
    out.width = left.width + right.width;
    out.height = left.height;
    const auto row = [](const Image& image, int y) {
        return image.rgba.begin() + static_cast<std::ptrdiff_t>(y) * image.width * 4;
    };
    for (int y = 0; y < out.height; ++y) {
        out.rgba.insert(out.rgba.end(), row(left, y), row(left, y + 1));
        out.rgba.insert(out.rgba.end(), row(right, y), row(right, y + 1));
    }
    return out;
}

// With LUMO_WRITE_OPTION_PICTURES=<folder>, each case's pair is written there as <name>.png:
// the thumbnails of docs/display-options.md.
void writePair(const char* name, const Image& without, const Image& with) {
    const char* folder = std::getenv("LUMO_WRITE_OPTION_PICTURES");
    if (!folder) {
        return;
    }
    std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
        << EncodePng(sideBySide(without, with));
}

int distance(const Pixel& a, const Pixel& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

struct Scene {
    HC_KEY picture;
    HC_KEY a = -1; // the segments the case made
    HC_KEY b = -1;
};

struct OptionCase {
    const char* name;
    Camera camera;
    std::function<void(Scene&)> build;  // in the open picture segment
    std::function<void(Scene&)> option; // what turns the option on
    std::function<void(const Image& without, const Image& with, const Pixel& background)> check;
};

void PrintTo(const OptionCase& c, std::ostream* out) {
    *out << c.name;
}

// Seen from the front (-y) and above, looking at the origin.
Camera fromFrontAbove() {
    Camera c;
    c.position = {0, -6, 2.5};
    c.target = {0, 0, 0};
    c.up = {0, 0, 1};
    c.fieldWidth = c.fieldHeight = 4;
    return c;
}

// A red wall standing on z = 0 in the plane y = 0.
void redWall(Scene& s) {
    s.a = HC_Open_Segment("wall");
    HC_Set_Color("faces = red");
    const HC_POINT points[] = {{-0.6f, 0, 0}, {0.6f, 0, 0}, {0.6f, 0, 1.2f}, {-0.6f, 0, 1.2f}};
    const int face[] = {4, 0, 1, 2, 3};
    HC_Insert_Shell(4, points, 5, face);
    HC_Close_Segment();
}

// How much redder than blue a pixel is.
int redness(const Pixel& p) {
    return p[0] - p[2];
}

// A grey square floating at z = 1 over the origin, and below it either a floor of the model
// or, far off, a speck that puts the model's floor at z = 0.
void floating(Scene& s, bool withFloor) {
    s.a = square("floating", 0.3f, 1);
    s.b = withFloor ? square("floor", 1.8f, 0) : square("speck", 0.05f, 0, -1.8f, 1.8f);
}

// A red square with a line behind it, crossing it a little above its centre.
void squareOverLine(Scene& s) {
    s.a = square("square", 0.5f, 0);
    setIn(s.a, HC_Set_Color, "faces = red");
    const HC_POINT line[] = {{-1.8f, 0.2f, -1}, {1.8f, 0.2f, -1}};
    HC_Insert_Polyline(2, line);
}

int brightness(const Pixel& p) {
    return (p[0] + p[1] + p[2]) / 3;
}

// The darkest pixel of the rows about the line behind the square, in column x.
int darkestAtTheLine(const Image& image, int x) {
    int darkest = 255;
    for (int y = 43; y <= 49; ++y)
        darkest = std::min(darkest, brightness(at(image, x, y)));
    return darkest;
}

// How many pixels of the row (or, across = false, of the column) through the centre differ from
// the background.
int spanAtTheCentre(const Image& image, const Pixel& background, bool across) {
    int n = 0;
    for (int i = 0; i < (across ? image.width : image.height); ++i)
        n += at(image, across ? i : image.width / 2, across ? image.height / 2 : i) != background;
    return n;
}

void redSquare(Scene& s) {
    s.a = square("red", 0.5f, 0);
    setIn(s.a, HC_Set_Color, "faces = red");
}

// A red square half see-through over a blue one, with transparency off to start with.
void glassOverBlue(Scene& s) {
    HC_Set_Rendering_Options("transparency = off");
    s.a = square("blue", 0.8f, -0.5f);
    setIn(s.a, HC_Set_Color, "faces = blue");
    s.b = square("glass", 0.5f, 0);
    setIn(s.b, HC_Set_Color, "faces = (r = 1, g = 0, b = 0, transmission = 0.5)");
}

// Three squares, each half see-through, stacked over the origin: blue (the largest) farthest,
// green, red (the smallest) nearest, so that the middle is seen through all three and the
// rings round it through two and one. Inserted nearest first.
void threeGlasses(Scene&) {
    const struct {
        const char* name;
        float half;
        float z;
        const char* color;
    } glasses[] = {{"red", 0.4f, 0, "faces = (r = 1, g = 0, b = 0, transmission = 0.5)"},
                   {"green", 0.6f, -0.5f, "faces = (r = 0, g = 1, b = 0, transmission = 0.5)"},
                   {"blue", 0.8f, -1, "faces = (r = 0, g = 0, b = 1, transmission = 0.5)"}};
    for (const auto& glass : glasses)
        setIn(square(glass.name, glass.half, glass.z), HC_Set_Color, glass.color);
}

// A sphere of few faces (16 round, 10 from pole to pole: neighbours meet at less than the
// crease angle, so it is shaded smooth) at the origin, its poles on the x axis.
void coarseSphere(Scene& s) {
    constexpr int kRound = 16;
    constexpr int kRings = 10;
    std::vector<HC_POINT> points;
    for (int ring = 0; ring <= kRings; ++ring) {
        const double polar = M_PI * ring / kRings;
        for (int i = 0; i < kRound; ++i) {
            const double around = 2 * M_PI * i / kRound;
            points.push_back({static_cast<float>(1.5 * std::cos(polar)),
                              static_cast<float>(1.5 * std::sin(polar) * std::cos(around)),
                              static_cast<float>(1.5 * std::sin(polar) * std::sin(around))});
        }
    }
    std::vector<int> faces;
    for (int ring = 0; ring < kRings; ++ring)
        for (int i = 0; i < kRound; ++i) {
            const int j = (i + 1) % kRound;
            faces.insert(faces.end(), {4, ring * kRound + i, (ring + 1) * kRound + i,
                                       (ring + 1) * kRound + j, ring * kRound + j});
        }
    s.a = HC_Open_Segment("sphere");
    HC_Insert_Shell(static_cast<int>(points.size()), points.data(), static_cast<int>(faces.size()),
                    faces.data());
    HC_Close_Segment();
}

// Gouraud lights the corners only: on a coarse sphere the highlight, which falls inside a
// face, is dimmer than where each pixel is lit; the outline is the same.
void checkCornerLighting(const Image& without, const Image& with, const Pixel& background) {
    int brightestPerPixel = 0;
    int brightestAtCorners = 0;
    int changed = 0;
    eachPixel(without, [&](int x, int y, const Pixel& p) {
        const Pixel q = at(with, x, y);
        ASSERT_EQ(p == background, q == background) << x << "," << y;
        if (p == background)
            return;
        brightestPerPixel = std::max(brightestPerPixel, brightness(p));
        brightestAtCorners = std::max(brightestAtCorners, brightness(q));
        changed += distance(p, q) > 6 ? 1 : 0;
    });
    EXPECT_GT(brightestPerPixel, brightestAtCorners + 8);
    EXPECT_GT(changed, 100);
}

// A black floor seen from the front and above, in fog from its near edge to its far one.
void blackFloorInFog(Scene& s) {
    HC_Set_Rendering_Options("atmospheric attenuation = (hither = 4.5, yon = 8.5)");
    s.a = square("floor", 1.8f, 0);
    setIn(s.a, HC_Set_Color, "faces = black");
}

const OptionCase kCases[] = {
    {"transparency_blended", fromAbove(5), glassOverBlue,
     [](Scene& s) { setIn(s.picture, HC_Set_Rendering_Options, "transparency = on"); },
     [](const Image& without, const Image& with, const Pixel&) {
         const Pixel opaque = at(without, 50, 50);
         EXPECT_GT(opaque[0], 150);
         EXPECT_LT(opaque[2], 40) << "the red square hides the blue one";
         const Pixel seen = at(with, 50, 50);
         EXPECT_GT(seen[0], 60);
         EXPECT_GT(seen[2], 60) << "the blue square shows through the red one";
         // Beside the glass the blue square is as it was.
         EXPECT_EQ(at(with, 50, 20), at(without, 50, 20));
     }},
    {"transparency_depth_peeling", fromAbove(5),
     [](Scene& s) {
         HC_Set_Rendering_Options("transparency = (depth peeling layers = 1)");
         threeGlasses(s);
     },
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options, "transparency = (depth peeling layers = 3)");
     },
     [](const Image& without, const Image& with, const Pixel&) {
         // One layer: the nearest glass over the background, nothing seen through it.
         EXPECT_GT(at(without, 50, 50)[0], 150);
         EXPECT_GT(at(without, 50, 50)[1], 100) << "the background through the red glass";
         EXPECT_NEAR(at(without, 50, 50)[1], at(without, 50, 50)[2], 3);
         EXPECT_GT(at(without, 62, 50)[1], 150) << "the green glass where it is nearest";
         // Three: the green and the blue seen through the red, the blue through the green.
         const Pixel middle = at(with, 50, 50);
         EXPECT_GT(middle[0], middle[1]);
         EXPECT_GT(middle[1], middle[2]) << "the green nearer than the blue tints it more";
         EXPECT_GT(distance(middle, at(without, 50, 50)), 60);
         EXPECT_GT(distance(at(with, 62, 50), at(without, 62, 50)), 60);
         // Where only the blue glass is, one layer is all there is.
         EXPECT_EQ(at(with, 67, 50), at(without, 67, 50));
     }},
    {"transparency_screen_door", fromAbove(5), glassOverBlue,
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options, "transparency = (style = screen door)");
     },
     [](const Image& without, const Image& with, const Pixel&) {
         // Half the pixels of the glass are the red face as before, the others the blue one.
         int red = 0;
         int blue = 0;
         for (int y = 42; y < 58; ++y)
             for (int x = 42; x < 58; ++x) {
                 const Pixel p = at(with, x, y);
                 red += p == at(without, x, y) ? 1 : 0;
                 blue += p[2] > 150 && p[0] < 40 ? 1 : 0;
             }
         EXPECT_EQ(red, 128);
         EXPECT_EQ(blue, 128);
     }},
    {"atmospheric_attenuation", fromAbove(5),
     [](Scene& s) {
         s.a = square("near", 0.4f, 0, -1);
         s.b = square("far", 0.4f, -4, 1);
     },
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options,
               "atmospheric attenuation = (hither = 5, yon = 9)");
     },
     [](const Image& without, const Image& with, const Pixel& background) {
         // At the hither distance no fog; at yon only fog.
         EXPECT_EQ(at(with, 25, 50), at(without, 25, 50));
         EXPECT_GT(distance(at(without, 62, 50), background), 60);
         EXPECT_LE(distance(at(with, 62, 50), background), 3);
     }},
    {"atmospheric_attenuation_of_the_scene", fromAbove(5),
     [](Scene& s) {
         s.a = square("near", 0.4f, 0, -1);
         s.b = square("middle", 0.4f, -2, 1);
         s.b = square("far", 0.4f, -4, 0, 1);
     },
     [](Scene& s) { setIn(s.picture, HC_Set_Rendering_Options, "atmospheric attenuation"); },
     [](const Image& without, const Image& with, const Pixel& background) {
         // Without ends, from the nearest to the farthest of the scene: halfway, half fog.
         EXPECT_EQ(at(with, 25, 50), at(without, 25, 50));
         const int clear = distance(at(without, 69, 50), background);
         EXPECT_NEAR(distance(at(with, 69, 50), background), clear / 2, 4);
         EXPECT_LE(distance(at(with, 50, 35), background), 3);
     }},
    {"face_displacement", fromAbove(5),
     [](Scene& s) {
         s.a = square("red", 0.5f, 0);
         setIn(s.a, HC_Set_Color, "faces = red");
         // The same square drawn later, with its edges.
         s.b = square("blue", 0.5f, 0);
         setIn(s.b, HC_Set_Color, "faces = blue, edges = black");
         setIn(s.b, HC_Set_Visibility, "edges");
     },
     [](Scene& s) { setIn(s.b, HC_Set_Rendering_Options, "face displacement = 16"); },
     [](const Image& without, const Image& with, const Pixel&) {
         EXPECT_GT(at(without, 50, 50)[2], 150) << "the later face wins a tie";
         EXPECT_GT(at(with, 50, 50)[0], 150) << "the displaced face is behind";
         EXPECT_LT(at(with, 50, 50)[2], 40);
         // Its edges stay in front.
         EXPECT_EQ(at(with, 50, 37), at(without, 50, 37));
         EXPECT_LT(at(with, 50, 37)[0], 40);
     }},
    {"general_displacement", fromAbove(5),
     [](Scene& s) {
         s.a = square("face", 0.5f, 0);
         setIn(s.a, HC_Set_Color, "faces = red");
         s.b = HC_Open_Segment("line");
         const HC_POINT line[] = {{-1, 0, 0}, {1, 0, 0}};
         HC_Insert_Polyline(2, line);
         HC_Close_Segment();
     },
     [](Scene& s) { setIn(s.b, HC_Set_Rendering_Options, "general displacement = 1000000"); },
     [](const Image& without, const Image& with, const Pixel&) {
         EXPECT_LT(at(without, 50, 50)[0], 40) << "the line lies on the face";
         EXPECT_GT(at(with, 50, 50)[0], 150) << "the displaced line is behind the face";
         EXPECT_EQ(at(with, 20, 50), at(without, 20, 50)) << "beside the face it shows";
     }},
    {"lighting_interpolation_gouraud", fromAbove(5), coarseSphere,
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options, "lighting interpolation = gouraud");
     },
     checkCornerLighting},
    {"lighting_interpolation_faces_gouraud", fromAbove(5), coarseSphere,
     [](Scene& s) {
         setIn(s.a, HC_Set_Rendering_Options, "lighting interpolation = (faces = gouraud)");
     },
     checkCornerLighting},
    {"perspective_correction_off", fromFrontAbove(), blackFloorInFog,
     [](Scene& s) { setIn(s.picture, HC_Set_Rendering_Options, "no perspective correction"); },
     [](const Image& without, const Image& with, const Pixel& background) {
         // The fog follows each point's distance; interpolated straight across the screen, the
         // distances inside each of the floor's two triangles are off, so its fog is too.
         int most = 0;
         eachPixel(without, [&](int x, int y, const Pixel& p) {
             const Pixel q = at(with, x, y);
             ASSERT_EQ(p == background, q == background) << x << "," << y;
             most = std::max(most, distance(p, q));
         });
         EXPECT_GT(most, 20);
     }},
    {"local_viewer", fromAbove(1.2), [](Scene& s) { s.a = square("floor", 2, 0); },
     [](Scene& s) { setIn(s.picture, HC_Set_Rendering_Options, "local viewer"); },
     [](const Image& without, const Image& with, const Pixel&) {
         // A flat face seen along one direction is one shade; from a near eye its highlight
         // moves across it.
         const auto shades = [](const Image& image) {
             std::set<Pixel> seen;
             for (int x = 10; x < 90; x += 4)
                 seen.insert(at(image, x, x));
             return seen.size();
         };
         EXPECT_EQ(shades(without), 1u);
         EXPECT_GT(shades(with), 5u);
     }},
    {"hidden_line", fromAbove(5), squareOverLine,
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options,
               "hidden surface removal algorithm = hidden line");
     },
     [](const Image& without, const Image& with, const Pixel& background) {
         // Faces are not drawn but hide what is behind them; their edges are drawn.
         EXPECT_GT(redness(at(without, 50, 56)), 100);
         EXPECT_EQ(at(with, 50, 56), background);
         int edge = 255;
         for (int x = 35; x <= 40; ++x)
             edge = std::min(edge, brightness(at(with, x, 56)));
         EXPECT_LT(edge, 60) << "the square's edge";
         EXPECT_EQ(darkestAtTheLine(with, 50), brightness(background)) << "the line is hidden";
         EXPECT_LT(darkestAtTheLine(with, 20), 60) << "beside the square the line shows";
     }},
    {"hidden_line_visibility", fromAbove(5), squareOverLine,
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options,
               "hidden surface removal algorithm = hidden line, "
               "hidden line options = (visibility)");
     },
     [](const Image&, const Image& with, const Pixel& background) {
         // The hidden part of the line shows, dimmed: lighter than the visible part.
         EXPECT_LT(darkestAtTheLine(with, 50), brightness(background) - 20);
         EXPECT_GT(darkestAtTheLine(with, 50), darkestAtTheLine(with, 20) + 40);
     }},
    {"depth_range", fromAbove(5),
     [](Scene& s) {
         redSquare(s);
         s.b = square("blue behind", 0.3f, -1);
         setIn(s.b, HC_Set_Color, "faces = blue");
     },
     [](Scene& s) { setIn(s.b, HC_Set_Rendering_Options, "depth range = (0, 0.1)"); },
     [](const Image& without, const Image& with, const Pixel&) {
         // Drawn into the front tenth of the depth buffer, the square behind comes in front.
         EXPECT_GT(redness(at(without, 50, 50)), 100);
         EXPECT_GT(at(with, 50, 50)[2], 150);
         EXPECT_LT(at(with, 50, 50)[0], 40);
         EXPECT_EQ(at(with, 50, 40), at(without, 50, 40)) << "beside it the red square";
     }},
    {"image_scale", fromAbove(5), redSquare,
     [](Scene& s) { setIn(s.picture, HC_Set_Rendering_Options, "image scale = (2, 1)"); },
     [](const Image& without, const Image& with, const Pixel& background) {
         // Twice as wide about the centre, as high as before.
         EXPECT_NEAR(spanAtTheCentre(with, background, true),
                     2 * spanAtTheCentre(without, background, true), 2);
         EXPECT_EQ(spanAtTheCentre(with, background, false),
                   spanAtTheCentre(without, background, false));
         EXPECT_EQ(at(with, 50, 50), at(without, 50, 50));
     }},
    {"screen_range", fromAbove(5), redSquare,
     [](Scene& s) { setIn(s.picture, HC_Set_Rendering_Options, "screen range = (0, 1, -1, 1)"); },
     [](const Image&, const Image& with, const Pixel& background) {
         // Drawn in the right half, centred there; the left half is background.
         for (int y = 0; y < with.height; ++y)
             for (int x = 0; x < 50; ++x)
                 ASSERT_EQ(at(with, x, y), background) << x << "," << y;
         EXPECT_GT(redness(at(with, 75, 50)), 100);
         EXPECT_EQ(at(with, 60, 50), background);
         EXPECT_EQ(at(with, 90, 50), background);
     }},
    {"simple_reflection", fromFrontAbove(), redWall,
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options, "simple reflection = (on, opacity = 0.5)");
     },
     [](const Image& without, const Image& with, const Pixel& background) {
         // Below the wall's foot its mirror image shows, half seen; the wall and the space above
         // it are as they were.
         const int x = 50;
         int foot = 0;
         while (foot < with.height && redness(at(without, x, foot)) < 100)
             ++foot;
         while (foot < with.height && redness(at(without, x, foot)) >= 100)
             ++foot;
         ASSERT_LT(foot + 3, with.height) << "the wall's foot is in the picture";
         EXPECT_EQ(redness(at(without, x, foot + 3)), redness(background));
         EXPECT_GT(redness(at(with, x, foot + 3)), redness(background) + 40);
         EXPECT_LT(redness(at(with, x, foot + 3)), redness(at(with, x, foot - 3)));
         for (int y = 0; y < foot - 1; ++y)
             EXPECT_EQ(at(with, x, y), at(without, x, y)) << "row " << y;
     }},
    {"simple_reflection_fading_and_blurring", fromFrontAbove(), redWall,
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options,
               "simple reflection = (on, opacity = 1, fading, blurring = 2)");
     },
     [](const Image& without, const Image& with, const Pixel& background) {
         // Faded, the mirror image is strongest at the wall's foot and all but gone at the
         // mirrored top; blurred, its sides spread beyond the wall's.
         int foot = 0;
         while (redness(at(without, 50, foot)) < 100)
             ++foot;
         while (redness(at(without, 50, foot)) >= 100)
             ++foot;
         int end = foot;
         while (end < with.height && redness(at(with, 50, end)) > redness(background) + 8)
             ++end;
         EXPECT_GT(end - foot, 5);
         EXPECT_GT(redness(at(with, 50, foot + 1)), redness(at(with, 50, (foot + end) / 2)));
         int left = 0;
         while (redness(at(without, left, foot - 3)) < 100)
             ++left;
         EXPECT_GT(redness(at(with, left - 1, foot + 2)), redness(background) + 4);
         EXPECT_EQ(redness(at(without, left - 1, foot + 2)), redness(background));
     }},
    {"shadow_map_on_the_model", fromAbove(5), [](Scene& s) { floating(s, true); },
     [](Scene& s) { setIn(s.picture, HC_Set_Rendering_Options, "shadow map = (samples = 4)"); },
     [](const Image& without, const Image& with, const Pixel&) {
         // The key light comes from the upper left and above: the floating square's shadow
         // falls on the floor to its lower right; the floor elsewhere and the square are lit.
         EXPECT_LT(at(with, 60, 65)[0], at(without, 60, 65)[0] - 40);
         EXPECT_EQ(at(with, 20, 20), at(without, 20, 20));
         EXPECT_EQ(at(with, 50, 50), at(without, 50, 50));
     }},
    {"shadow_map_on_the_ground", fromAbove(5), [](Scene& s) { floating(s, false); },
     [](Scene& s) {
         setIn(s.picture, HC_Set_Rendering_Options, "shadow map = (resolution = 512)");
     },
     [](const Image& without, const Image& with, const Pixel& background) {
         EXPECT_EQ(at(without, 60, 65), background);
         EXPECT_LT(at(with, 60, 65)[0], background[0] - 40);
         EXPECT_EQ(at(with, 85, 85), background);
     }},
};

class DisplayOption : public ::testing::TestWithParam<OptionCase> {
protected:
    void SetUp() override {
        Reset();
        SetErrorHandler([](const Report& report) { FAIL() << FormatReport(report); });
    }
    void TearDown() override {
        while (OpenDepth() > 0)
            HC_Close_Segment();
        Reset();
    }
};

TEST_P(DisplayOption, ChangesThePixelsItGoverns) {
    const OptionCase& c = GetParam();
    Scene scene{HC_Open_Segment("/picture")};
    const Camera& camera = c.camera;
    const Pixel background = at(ClearAndReadBack(1, 1), 0, 0);
    c.build(scene);
    const Image without = RenderSegment(scene.picture, camera, 101, 101);
    c.option(scene);
    const Image with = RenderSegment(scene.picture, camera, 101, 101);
    c.check(without, with, background);
    writePair(c.name, without, with);
    int seeThrough = 0;
    eachPixel(with, [&](int, int, const Pixel& p) { seeThrough += p[3] != 255 ? 1 : 0; });
    EXPECT_EQ(seeThrough, 0) << "the picture is opaque";
    EXPECT_EQ(RenderSegment(scene.picture, camera, 101, 101).rgba, with.rgba)
        << "the same scene gives the same picture";
}

INSTANTIATE_TEST_SUITE_P(Options, DisplayOption, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OptionCase>& param) {
                             return std::string(param.param.name);
                         });

// See-through faces are drawn farthest first whatever their order in the scene, so that each
// tints what lies behind it.
TEST(SeeThroughFaces, BlendInDepthOrderWhateverTheirOrderInTheScene) {
    const auto draw = [](bool nearFirst) {
        Reset();
        const HC_KEY picture = HC_Open_Segment("/picture");
        const char* colours[] = {"faces = (r = 1, g = 0, b = 0, transmission = 0.5)",
                                 "faces = (r = 0, g = 1, b = 0, transmission = 0.5)"};
        const float depths[] = {0, -1};
        for (int i = 0; i < 2; ++i) {
            const int which = nearFirst ? i : 1 - i;
            const HC_KEY key = square(which == 0 ? "near" : "far", 0.5f, depths[which]);
            setIn(key, HC_Set_Color, colours[which]);
        }
        HC_Close_Segment();
        const Image image = RenderSegment(picture, fromAbove(5), 51, 51);
        Reset();
        return image;
    };
    const Image nearFirst = draw(true);
    EXPECT_EQ(draw(false).rgba, nearFirst.rgba);
    // The near red tints the far green: more red than green shows.
    const Pixel p = at(nearFirst, 25, 25);
    EXPECT_GT(p[0], p[1]);
    EXPECT_GT(p[1], 30);
}

Image drawnWith(const std::function<void(Scene&)>& build, const char* transparency) {
    Reset();
    Scene s{HC_Open_Segment("/picture")};
    if (transparency)
        HC_Set_Rendering_Options(transparency);
    build(s);
    HC_Close_Segment();
    const Image image = RenderSegment(s.picture, fromAbove(5), 101, 101);
    Reset();
    return image;
}

// How many pixels differ by more than `tolerance`, and by how much at most.
std::pair<int, int> differences(const Image& a, const Image& b, int tolerance) {
    int count = 0;
    int most = 0;
    eachPixel(a, [&](int x, int y, const Pixel& p) {
        const int d = distance(p, at(b, x, y));
        count += d > tolerance ? 1 : 0;
        most = std::max(most, d);
    });
    return {count, most};
}

// Depth peeling with as many layers as there are (or more) draws the sorted blend, whatever the
// options that ask for it; with fewer, the farthest layers are missing.
TEST(SeeThroughFaces, PeeledWithEnoughLayersIsTheSortedBlend) {
    const struct {
        const char* transparency;
        bool asSorted;
        const char* both = nullptr; // set in both pictures
    } cases[] = {{"transparency = (depth peeling layers = 3)", true},
                 {"transparency = (depth peeling layers = 64)", true},
                 {"transparency = (no zsort)", true},
                 {"transparency = (depth peeling layers = 2, zsort)", true},
                 {"transparency = (depth peeling layers = 2)", false},
                 {"transparency = (depth peeling layers = 0)", false},
                 // Multisampled faces: the layers start from the resolved picture's depth.
                 {"transparency = (depth peeling layers = 3)", true, "anti-alias"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparency);
        const auto build = [&](Scene& s) {
            if (c.both)
                HC_Set_Rendering_Options(c.both);
            threeGlasses(s);
        };
        const int most =
            differences(drawnWith(build, nullptr), drawnWith(build, c.transparency), 3).second;
        if (c.asSorted)
            EXPECT_LE(most, 3);
        else
            EXPECT_GT(most, 30);
    }
}

// A closed see-through sphere has two layers wherever it is seen, which curve in depth: each is
// peeled once, so that more layers add nothing. Sorting its triangles by their centres gets the
// order wrong only where a front and a back one overlap near the outline.
TEST(SeeThroughFaces, PeelsEachCurvedLayerOnce) {
    const auto glassSphere = [](Scene& s) {
        coarseSphere(s);
        setIn(s.a, HC_Set_Color, "faces = (r = 0.2, g = 0.4, b = 1, transmission = 0.6)");
    };
    const Image two = drawnWith(glassSphere, "transparency = (depth peeling layers = 2)");
    EXPECT_EQ(
        differences(drawnWith(glassSphere, "transparency = (depth peeling layers = 8)"), two, 0)
            .first,
        0);
    EXPECT_LT(differences(drawnWith(glassSphere, nullptr), two, 4).first, 30);
    EXPECT_GT(
        differences(drawnWith(glassSphere, "transparency = (depth peeling layers = 1)"), two, 4)
            .first,
        1000)
        << "one layer: the sphere's back is not seen";
}

} // namespace
} // namespace hoops::render::test
