// The generation: which calls move it on (every change to the scene) and which leave it (every
// question), and waiting for it from another thread.
#include "HoopsTestSupport.h"

#include <chrono>
#include <functional>
#include <thread>

namespace hoops::test {
namespace {

using namespace std::chrono_literals;

// Runs tables of small scene operations and compares hoops::Generation() before and after each
// one: it must be greater after a change and equal after a question or a refused call. The
// fixture's scene and its two keys are shared by the steps of a test, which run in table order, so
// what one step deletes is gone for the next. The last test waits for a new generation, first on
// its own thread and then on a second one.
class Generation : public HoopsTest {
public:
    HC_KEY picture = 0;
    HC_KEY line = 0;

protected:
    // A picture segment with a subsegment "model" holding one polyline; nothing left open.
    void SetUp() override {
        // The base runs first because it resets the system and installs the report collector; a
        // scene built before that reset would be lost.
        HoopsTest::SetUp();
        picture = openPicture();
        HC_Open_Segment("model");
        line = insertLine({0, 0, 0}, {1, 1, 1});
        HC_Close_Segment();
        HC_Close_Segment();
    }
};

// The label goes into the failure message. The step gets the fixture as an argument, so the tables
// can use captureless lambdas and still reach its keys.
struct Step {
    const char* what;
    std::function<void(Generation&)> run;
};

// Each opens what it needs and closes it again.
void InPicture(Generation& t, const std::function<void()>& body) {
    HC_Open_Segment_By_Key(t.picture);
    body();
    HC_Close_Segment();
}

TEST_F(Generation, EveryChangeToTheSceneMovesItOn) {
    const std::string scene = WriteMetafileText(picture);
    // The order matters: the line is deleted before the load replaces the picture's content, and
    // the picture's key is last used by the step that deletes it.
    const Step changes[] = {
        {"a new segment",
         [](Generation& t) {
             InPicture(t, [] {
                 HC_Open_Segment("new");
                 HC_Close_Segment();
             });
         }},
        {"a polyline",
         [](Generation& t) { InPicture(t, [] {
                                 insertLine({0, 0, 0}, {2, 0, 0});
                             }); }},
        {"a marker", [](Generation& t) { InPicture(t, [] { HC_Insert_Marker(1, 2, 3); }); }},
        {"rendering options",
         [](Generation& t) {
             InPicture(t, [] { HC_Set_Rendering_Options("anti-alias = (lines = on)"); });
         }},
        {"heuristics",
         [](Generation& t) { InPicture(t, [] { HC_Set_Heuristics("backplane culling"); }); }},
        {"driver options",
         [](Generation& t) { InPicture(t, [] { HC_Set_Driver_Options("anti-alias = 4"); }); }},
        {"a colour", [](Generation& t) { InPicture(t, [] { HC_Set_Color("lines = red"); }); }},
        {"a line weight", [](Generation& t) { InPicture(t, [] { HC_Set_Line_Weight(3); }); }},
        {"deleting geometry", [](Generation& t) { HC_Delete_By_Key(t.line); }},
        {"a load", [scene](Generation& t) { ReadMetafileText(t.picture, scene, "scene"); }},
        {"deleting a segment", [](Generation& t) { HC_Delete_By_Key(t.picture); }},
        {"a reset", [](Generation&) { Reset(); }},
        {"a host's own change", [](Generation&) { NoteChange(); }},
    };
    for (const Step& step : changes) {
        // The qualification is needed: inside the test body the plain name Generation means the
        // fixture class.
        const std::uint64_t before = hoops::Generation();
        step.run(*this);
        // Any increase will do, since one step may make several calls that change the scene.
        EXPECT_GT(hoops::Generation(), before) << step.what;
    }
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

TEST_F(Generation, QuestionsAndRefusedCallsLeaveIt) {
    const Step questions[] = {
        {"opening and closing what exists",
         [](Generation& t) {
             // SetUp made "model", so opening it creates nothing, unlike "new" in the table of
             // changes.
             InPicture(t, [] {
                 HC_Open_Segment("model");
                 HC_Close_Segment();
             });
         }},
        {"the bounds",
         [](Generation&) {
             HC_POINT lo, hi;
             HC_Compute_Circumcuboid("/picture", &lo, &hi);
         }},
        {"the contents and options",
         [](Generation& t) {
             ShowContents(t.picture);
             ShowRenderingOptions(t.picture);
             ShowLineWeight(t.picture);
             ShowColor(t.picture);
         }},
        {"the metafile text", [](Generation& t) { WriteMetafileText(t.picture); }},
        {"a refused option text",
         [](Generation& t) { InPicture(t, [] { HC_Set_Rendering_Options("no such option"); }); }},
        {"a refused line weight",
         [](Generation& t) { InPicture(t, [] { HC_Set_Line_Weight(-1); }); }},
        {"deleting nothing", [](Generation&) { HC_Delete_By_Key(987654321); }},
    };
    for (const Step& step : questions) {
        const std::uint64_t before = hoops::Generation();
        step.run(*this);
        EXPECT_EQ(hoops::Generation(), before) << step.what;
    }
}

TEST_F(Generation, AWaiterWakesOnAChangeFromAnotherThreadAndOtherwiseTimesOut) {
    const std::uint64_t seen = hoops::Generation();
    EXPECT_EQ(WaitForGeneration(seen, 20ms), seen);
    // SetUp has already changed the scene, so seen is above zero and the subtraction does not
    // wrap.
    EXPECT_EQ(WaitForGeneration(seen - 1, 10s), seen); // already moved on: no wait

    std::uint64_t woken = seen;
    const auto start = std::chrono::steady_clock::now();
    // The thread writes woken, and the test reads it again after join, so the two never touch it
    // at once.
    std::thread waiter([&] { woken = WaitForGeneration(seen, 30s); });
    std::this_thread::sleep_for(50ms);
    InPicture(*this, [] { HC_Set_Line_Weight(2); });
    waiter.join();
    EXPECT_GT(woken, seen);
    // A wait that timed out would also return a greater number, as the change was made long
    // before. Ending within 20 s, below the 30 s timeout, is what shows that the change woke the
    // waiter.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

} // namespace
} // namespace hoops::test
