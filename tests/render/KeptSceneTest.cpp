// Pictures of a scene the renderer has kept: after each kind of change a picture must be the
// one a renderer that never saw the scene before draws, and a picture of an unchanged scene
// must neither gather nor upload it again.
#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <render/Render.h>

#include "Pictures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace hoops::render::test {
namespace {

constexpr int kSide = 64;

Camera fromAbove(double height) {
    Camera c;
    c.position = {0, 0, height};
    c.fieldWidth = c.fieldHeight = 4;
    return c;
}

void insertSquare(float half, float cx, float cy) {
    const HC_POINT points[] = {{cx - half, cy - half, 0},
                               {cx + half, cy - half, 0},
                               {cx + half, cy + half, 0},
                               {cx - half, cy + half, 0}};
    const int faces[] = {4, 0, 1, 2, 3};
    HC_Insert_Shell(4, points, 5, faces);
}

// How many pixels differ, for the messages.
int differing(const Image& a, const Image& b) {
    int n = 0;
    eachPixel(a, [&](int x, int y, const Pixel& p) { n += p != at(b, x, y) ? 1 : 0; });
    return n;
}

// "/picture" holding "model" (a marker), which holds "part": a square, a wide polyline.
class KeptScene : public ::testing::Test {
public:
    HC_KEY picture = -1;
    HC_KEY model = -1;
    HC_KEY part = -1;
    HC_KEY line = -1;
    Camera camera = fromAbove(5);

protected:
    void SetUp() override {
        Reset();
        SetErrorHandler([](const Report& report) { FAIL() << FormatReport(report); });
        Build();
    }
    void TearDown() override { Reset(); }

public:
    void Build(const char* faces = "faces = red") {
        picture = HC_Open_Segment("/picture");
        model = HC_Open_Segment("model");
        HC_Insert_Marker(-1.5, 1.5, 0);
        part = HC_Open_Segment("part");
        HC_Set_Color(faces);
        insertSquare(0.5f, -0.8f, 0);
        const HC_POINT points[] = {{0.5f, -1.5f, 0}, {1.5f, 1.5f, 0}};
        line = HC_Insert_Polyline(2, points);
        HC_Set_Line_Weight(3);
        HC_Close_Segment();
        HC_Close_Segment();
        HC_Close_Segment();
    }

    Image Picture() const { return RenderSegment(picture, camera, kSide, kSide); }

    // The picture a renderer that has kept nothing of this scene draws: that of a copy of it
    // in a segment of its own.
    Image FreshPicture() const {
        const std::string scene = WriteMetafileText(picture);
        const HC_KEY copy = HC_Open_Segment("/fresh copy");
        HC_Close_Segment();
        ReadMetafileText(copy, scene, "copy");
        Image image = RenderSegment(copy, camera, kSide, kSide);
        HC_Delete_By_Key(copy);
        return image;
    }

    static void In(HC_KEY segment, const std::function<void()>& body) {
        HC_Open_Segment_By_Key(segment);
        body();
        HC_Close_Segment();
    }
};

struct Change {
    const char* what;
    std::function<void(KeptScene&)> prepare; // before the first picture
    std::function<void(KeptScene&)> change;  // between the two
};

TEST_F(KeptScene, AfterEachChangeAPictureIsAFreshRenderersPicture) {
    const auto nothing = [](KeptScene&) {};
    const Change changes[] = {
        {"geometry inserted", nothing,
         [](KeptScene& t) { In(t.part, [] { insertSquare(0.3f, 1, -1); }); }},
        {"geometry deleted", nothing, [](KeptScene& t) { HC_Delete_By_Key(t.line); }},
        {"an attribute the part inherits from its owner", nothing,
         [](KeptScene& t) { In(t.model, [] { HC_Set_Color("lines = blue, markers = green"); }); }},
        {"a rendering option the part inherits", nothing,
         [](KeptScene& t) {
             In(t.model, [] { HC_Set_Rendering_Options("anti-alias = (lines = on)"); });
         }},
        {"visibility on the owner", nothing,
         [](KeptScene& t) { In(t.model, [] { HC_Set_Visibility("faces = off"); }); }},
        {"a rendering option of the picture", nothing,
         [](KeptScene& t) {
             In(t.picture, [] {
                 HC_Set_Rendering_Options("hidden surface removal algorithm = "
                                          "hidden line");
             });
         }},
        {"the camera, with culling by size",
         [](KeptScene& t) { In(t.picture, [] { HC_Set_Heuristics("culling = (extent = 12)"); }); },
         [](KeptScene& t) { t.camera.fieldWidth = t.camera.fieldHeight = 12; }},
        {"a subsegment deleted", nothing, [](KeptScene& t) { HC_Delete_By_Key(t.part); }},
        {"a load into the owner", nothing,
         [](KeptScene& t) {
             ReadMetafileText(t.model,
                              ";; HMF V1.0 TEXT\n(Color \"lines = red\")\n"
                              "(Polyline (-1 -1 0) (1 1 0))\n",
                              "load");
         }},
        {"a reset and another scene", nothing,
         [](KeptScene& t) {
             Reset();
             t.Build("faces = blue");
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Reset();
        Build();
        camera = fromAbove(5);
        c.prepare(*this);
        const Image before = Picture();
        c.change(*this);
        const Image after = Picture();
        const Image fresh = FreshPicture();
        // Else the case could not tell a stale picture from a right one.
        ASSERT_TRUE(after.rgba != before.rgba) << "the change shows nowhere";
        EXPECT_TRUE(after.rgba == fresh.rgba) << differing(after, fresh) << " pixels differ";
    }
}

TEST_F(KeptScene, AnUnchangedSceneIsNeitherGatheredNorUploadedAgain) {
    const Image first = Picture();
    const std::uint64_t uploads = SceneUploads();
    const Image second = Picture();
    EXPECT_EQ(SceneUploads(), uploads);
    EXPECT_TRUE(second.rgba == first.rgba) << differing(second, first) << " pixels differ";

    // Another camera sees the same kept scene, unless culling by size depends on it.
    camera.fieldWidth = camera.fieldHeight = 6;
    const Image moved = Picture();
    EXPECT_EQ(SceneUploads(), uploads);
    const Image fresh = FreshPicture();
    EXPECT_TRUE(moved.rgba == fresh.rgba) << differing(moved, fresh) << " pixels differ";
    Picture();
    In(picture, [] { HC_Set_Heuristics("culling = (maximum extent = 1000)"); });
    Picture();
    const std::uint64_t culling = SceneUploads();
    camera = fromAbove(5);
    Picture();
    EXPECT_EQ(SceneUploads(), culling + 1);
    EXPECT_TRUE(moved.rgba != first.rgba);

    // Questions change nothing; a change to any segment below builds it again.
    ShowBounds(picture);
    WriteMetafileText(picture);
    Picture();
    EXPECT_EQ(SceneUploads(), culling + 1);
    In(part, [] { HC_Insert_Marker(0, 0, 0); });
    Picture();
    EXPECT_EQ(SceneUploads(), culling + 2);
}

// A scene large enough to be gathered on several threads: shells (flat and smooth, a hole in
// some, edges drawn on some), thin and wide polylines and markers, over segments of different
// styles.
void buildLargeScene() {
    HC_Open_Segment("/large");
    for (int part = 0; part < 12; ++part) {
        HC_Open_Segment(("part " + std::to_string(part)).c_str());
        HC_Set_Color(part % 3 == 0 ? "faces = red, edges = blue" : "faces = green, lines = blue");
        if (part % 2 == 0)
            HC_Set_Rendering_Options("lighting interpolation = off");
        if (part % 4 == 1)
            HC_Set_Visibility("edges = on");
        HC_Set_Line_Weight(part % 5 == 0 ? 3 : 1);
        for (int shell = 0; shell < 25; ++shell) {
            constexpr int kGrid = 20;
            std::vector<HC_POINT> points;
            const float x0 = -1.8f + 0.3f * static_cast<float>(part % 4);
            const float y0 = -1.8f + 0.3f * static_cast<float>(shell % 12);
            for (int y = 0; y < kGrid; ++y)
                for (int x = 0; x < kGrid; ++x)
                    points.push_back({x0 + 0.012f * static_cast<float>(x),
                                      y0 + 0.012f * static_cast<float>(y),
                                      0.05f * static_cast<float>((x * y + part) % 7)});
            std::vector<int> faces;
            for (int y = 0; y + 1 < kGrid; ++y)
                for (int x = 0; x + 1 < kGrid; ++x) {
                    const int a = y * kGrid + x;
                    faces.insert(faces.end(), {4, a, a + 1, a + kGrid + 1, a + kGrid});
                }
            // A hole in the first face of every other shell, a concave face in the rest.
            if (shell % 2 == 0)
                faces.insert(faces.begin() + 5, {-3, 0, 1, kGrid});
            HC_Insert_Shell(static_cast<int>(points.size()), points.data(),
                            static_cast<int>(faces.size()), faces.data());
        }
        for (int line = 0; line < 10; ++line) {
            std::vector<HC_POINT> points;
            for (int i = 0; i < 100; ++i)
                points.push_back({-1.9f + 0.038f * static_cast<float>(i),
                                  -1.9f + 0.03f * static_cast<float>(part * 10 + line),
                                  0.1f * static_cast<float>(i % 3)});
            HC_Insert_Polyline(static_cast<int>(points.size()), points.data());
        }
        HC_Insert_Marker(-1.5 + 0.25 * part, 1.7, 0.2);
        HC_Close_Segment();
    }
    HC_Close_Segment();
}

TEST_F(KeptScene, ALargeSceneGatheredOnSeveralThreadsIsTheOneGatheredOnOne) {
    buildLargeScene();
    const HC_KEY large = HC_Open_Segment("/large");
    HC_Close_Segment();
    const Camera oblique = [] {
        Camera c;
        c.position = {2, -5, 6};
        c.fieldWidth = c.fieldHeight = 4.5;
        return c;
    }();
    // Opaque, then with see-through faces (whose triangles are sorted for each picture).
    for (const char* faces : {"faces = red", "faces = (r = 1, g = 0, b = 0, transmission = 0.5)"}) {
        In(large, [&] { HC_Set_Color(faces); });
        std::vector<Image> pictures;
        for (const int threads : {1, 2, 5}) {
            SetGatherThreads(threads);
            In(large, [] { HC_Set_Line_Weight(1); }); // a change: gathered again
            pictures.push_back(RenderSegment(large, oblique, 96, 96));
        }
        SetGatherThreads(0);
        for (std::size_t i = 1; i < pictures.size(); ++i)
            EXPECT_TRUE(pictures[i].rgba == pictures[0].rgba)
                << faces << ": " << differing(pictures[i], pictures[0]) << " pixels differ";
    }
}

// A grid shell of 16 x 16 points round (cx, cy): large enough to be kept for the next gather.
void insertGrid(float cx, float cy) {
    constexpr int kPoints = 16;
    std::vector<HC_POINT> points;
    for (int y = 0; y < kPoints; ++y)
        for (int x = 0; x < kPoints; ++x)
            points.push_back({cx - 0.5f + static_cast<float>(x) / (kPoints - 1),
                              cy - 0.5f + static_cast<float>(y) / (kPoints - 1),
                              0.1f * static_cast<float>((x + y) % 2)});
    std::vector<int> faces;
    for (int y = 0; y + 1 < kPoints; ++y)
        for (int x = 0; x + 1 < kPoints; ++x) {
            const int a = y * kPoints + x;
            faces.insert(faces.end(),
                         {3, a, a + 1, a + kPoints + 1, 3, a, a + kPoints + 1, a + kPoints});
        }
    HC_Insert_Shell(static_cast<int>(points.size()), points.data(), static_cast<int>(faces.size()),
                    faces.data());
}

TEST_F(KeptScene, AfterAChangeOnlyTheShellsItConcernsAreTessellatedAgain) {
    HC_Delete_By_Key(part); // its square is small: tessellated again each time
    HC_Open_Segment_By_Key(model);
    const HC_KEY left = HC_Open_Segment("left");
    insertGrid(-1, -1);
    HC_Close_Segment();
    const HC_KEY right = HC_Open_Segment("right");
    HC_Set_Visibility("edges = on");
    insertGrid(1, 1);
    HC_Close_Segment();
    HC_Close_Segment();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::uint64_t tessellated; // shells
    };
    const Step steps[] = {
        {"a colour of one shell's segment", [&] { In(left, [] { HC_Set_Color("faces = blue"); }); },
         1},
        {"geometry beside the other shell",
         [&] { In(right, [] { HC_Insert_Marker(1.5, -1.5, 0); }); }, 0},
        {"the other shell's segment deleted", [&] { HC_Delete_By_Key(right); }, 0},
        {"its edges shown, from the picture",
         [&] { In(picture, [] { HC_Set_Visibility("edges = on"); }); }, 1},
        {"an attribute of the owner of the one left",
         [&] { In(model, [] { HC_Set_Color("edges = green"); }); }, 1},
    };
    Picture();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Image before = Picture();
        step.change();
        const std::uint64_t tessellated = ShellsTessellated();
        const Image after = Picture();
        EXPECT_EQ(ShellsTessellated() - tessellated, step.tessellated);
        ASSERT_TRUE(after.rgba != before.rgba) << "the change shows nowhere";
        const Image fresh = FreshPicture();
        EXPECT_TRUE(after.rgba == fresh.rgba) << differing(after, fresh) << " pixels differ";
    }
}

// A forked child starts with no context (the parent's ends before the fork), so with nothing
// kept: its picture, and the parent's after it, are the picture from before.
TEST_F(KeptScene, PicturesAfterAForkAreThoseFromBefore) {
    const Image before = Picture();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(RenderSegment(picture, camera, kSide, kSide).rgba == before.rgba ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const Image after = Picture();
    EXPECT_TRUE(after.rgba == before.rgba) << differing(after, before) << " pixels differ";
}

} // namespace
} // namespace hoops::render::test
