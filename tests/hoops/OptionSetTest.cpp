// Setting options on segments and system options: checks, merge, and the error display.
#include "CaseNames.h"
#include "HoopsTestSupport.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace hoops::test {
namespace {

// Drives the HC_ option setters on one open picture and reads the stored options back as
// normalised text. SetUp opens the picture, so a setter acts on the open segment while the Show
// functions name it by key. Errors arrive as entries in `reports`, which the tests expect to stay
// empty after good input and to reach an exact count after bad input. Refused texts share one
// parameterized test, and a derived fixture captures stderr to check which lines are displayed and
// which switches silence them.
class OptionSet : public HoopsTest {
protected:
    // The Show functions take this key, not the open segment, so a test can still read the picture
    // after closing it.
    HC_KEY picture = -1;
    void SetUp() override {
        HoopsTest::SetUp();
        picture = openPicture();
    }
};

TEST_F(OptionSet, AntiAliasSubOptionsMergeAndALaterValueReplaces) {
    HC_Set_Rendering_Options("anti-alias = (lines = on)");
    // Only text is named here, so lines must survive from the first call: sub-options merge by
    // name instead of the new list replacing the old one.
    HC_Set_Rendering_Options("anti-alias = (text = on)");
    EXPECT_EQ(ShowRenderingOptions(picture), "anti-alias=(lines=on,text=on)");
    HC_Set_Rendering_Options("anti-alias = (lines = off)");
    HC_Set_Rendering_Options("anti-alias = (text = off)");
    EXPECT_EQ(ShowRenderingOptions(picture), "anti-alias=(lines=off,text=off)");
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

TEST_F(OptionSet, ShadowIsSetMergedAndRemoved) {
    HC_Set_Rendering_Options("no lighting interpolation");
    // Spaces around commas, brackets and equals signs are dropped when shown, but numbers keep
    // their spelling: 2.500 does not become 2.5.
    HC_Set_Rendering_Options("simple shadow = (on  , plane = (0.0, 0.0, 1.0, 2.500), "
                             "blurring = 30, light= (0,0,1), color = gray)");
    EXPECT_EQ(ShowRenderingOptions(picture),
              "no lighting interpolation,simple shadow=(on,plane=(0.0,0.0,1.0,2.500),"
              "blurring=30,light=(0,0,1),color=gray)");
    // A new plane and "off" replace their earlier values in place.
    HC_Set_Rendering_Options("simple shadow = (off, plane = (0, 0, 1, -1.000))");
    // blurring, light and color were not named in the second call and stay as they were. The plane
    // list is replaced as a unit, not merged number by number.
    EXPECT_EQ(ShowRenderingOptions(picture),
              "no lighting interpolation,simple shadow=(off,plane=(0,0,1,-1.000),"
              "blurring=30,light=(0,0,1),color=gray)");
    HC_Set_Rendering_Options("no simple shadow, lighting interpolation");
    // Negating the shadow drops all its sub-options. Both entries keep the positions of their
    // first setting, although the last call named the shadow first.
    EXPECT_EQ(ShowRenderingOptions(picture), "lighting interpolation,no simple shadow");
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

TEST_F(OptionSet, VisibilityMergesAndIsTraced) {
    std::vector<std::string> trace;
    SetTraceSink([&](const std::string& line) { trace.push_back(line); });
    HC_Set_Visibility("edges, no markers");
    HC_Set_Visibility("markers = on, faces = off");
    // The sink refers to the local vector, so it is cleared before that goes out of scope.
    // Clearing it here also keeps the HC_Set_Color call below out of the trace.
    SetTraceSink({});
    // "markers = on" takes the place of "no markers", and the new faces entry goes to the end.
    EXPECT_EQ(ShowVisibility(picture), "edges,markers=on,faces=off");
    // The trace holds each call's text as it was passed, spaces included, unlike the normalised
    // form shown above.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"HC_Set_Visibility(\"edges, no markers\")",
                                        "HC_Set_Visibility(\"markers = on, faces = off\")"}));
    HC_Set_Color("edges = (r = 0, g = 0, b = 1)");
    EXPECT_EQ(SegmentColor(picture, "edges")->b, 1.0f);
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

// One refused call. The setter is a function pointer so that a single test body serves every
// option family, and the text also supplies the case's name.
struct RejectedSet {
    void (*set)(const char*);
    const char* text;
    const char* message; // a part of the reported message
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as its quoted text
// instead of the struct's raw bytes.
void PrintTo(const RejectedSet& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.text);
}

// OptionSet already brings in the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class RejectedOptions : public OptionSet, public ::testing::WithParamInterface<RejectedSet> {};

TEST_P(RejectedOptions, SetNothingAndAreReportedOnce) {
    const RejectedSet& c = GetParam();
    // Each option family gets a known value first, so that a refused text that leaks into any of
    // them shows up in the comparisons below.
    HC_Set_Rendering_Options("anti-alias = (lines = on)");
    HC_Set_Heuristics("backplane culling");
    HC_Set_Driver_Options("title = scene");
    HC_Set_Color("faces = red");
    HC_Set_Visibility("edges");
    // Compared with itself afterwards, so the test does not depend on which system options the
    // fixture starts with.
    const std::string system = ShowSystemOptions();
    c.set(c.text); // returns normally
    // Exactly one report also proves that the five setup calls above reported nothing. It is an
    // ASSERT because reports[0] is read next.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].severity, Report::Severity::Error);
    EXPECT_NE(reports[0].message.find(c.message), std::string::npos) << reports[0].message;
    EXPECT_EQ(ShowRenderingOptions(picture), "anti-alias=(lines=on)");
    EXPECT_EQ(ShowHeuristics(picture), "backplane culling");
    EXPECT_EQ(ShowDriverOptions(picture), "title=scene");
    EXPECT_EQ(ShowColor(picture), "faces=red");
    EXPECT_EQ(ShowVisibility(picture), "edges");
    EXPECT_EQ(ShowSystemOptions(), system);
}

// The families do not share names: "anti-alias" is a rendering option but unknown as a heuristic,
// and "backplane culling" is a heuristic but unknown to the driver options. Names are reported in
// lower case, so the J in the escape-sequence case comes back as j. 1e999 is well formed but
// exceeds a double, hence "out of range" and not "must be a number". A colour list needs r, g and
// b; transmission may join them but cannot stand in for one.
INSTANTIATE_TEST_SUITE_P(
    Texts, RejectedOptions,
    ::testing::Values(
        // The valid first option must not be kept when a later one is refused.
        RejectedSet{HC_Set_Rendering_Options, "anti-alias = (text = on), sparkles",
                    "unknown rendering option \"sparkles\""},
        RejectedSet{HC_Set_Rendering_Options, "anti-alias = (lines = on", "missing ')'"},
        // Bytes of the name that are not printable are escaped, not sent to the display.
        RejectedSet{HC_Set_Rendering_Options, "sp\x1b[2J\xe9",
                    "unknown rendering option \"sp\\x1b[2j\\xe9\""},
        RejectedSet{HC_Set_Rendering_Options, "anti-alias = (wires = on)",
                    "unknown option \"wires\" in \"anti-alias\""},
        RejectedSet{HC_Set_Rendering_Options, "simple shadow = (blurring = soft)",
                    "\"simple shadow/blurring\" must be a number"},
        RejectedSet{HC_Set_Rendering_Options, "simple shadow = (plane = (0, 0, 1))",
                    "list of 4 numbers"},
        RejectedSet{HC_Set_Rendering_Options, "simple shadow = (blurring = 1e999)", "out of range"},
        RejectedSet{HC_Set_Rendering_Options, "face displacement", "must be a number"},
        RejectedSet{HC_Set_Rendering_Options, "no depth range", "cannot be negated"},
        RejectedSet{HC_Set_Heuristics, "backplane culling = maybe", "must be on or off"},
        RejectedSet{HC_Set_Heuristics, "quick moves = teleport", "\"spriting\""},
        RejectedSet{HC_Set_Heuristics, "anti-alias", "unknown heuristic \"anti-alias\""},
        RejectedSet{HC_Set_Driver_Options, "subscreen = (0, 1)", "list of 4 numbers"},
        RejectedSet{HC_Set_Driver_Options, "backplane culling", "unknown driver option"},
        RejectedSet{HC_Set_Color, "lines = blue, walls = red", "unknown colour option \"walls\""},
        RejectedSet{HC_Set_Visibility, "edges, walls", "unknown visibility option \"walls\""},
        RejectedSet{HC_Set_Visibility, "edges = (on)", "must be on or off"},
        RejectedSet{HC_Set_Color, "faces = mauve", "unknown colour \"mauve\" for \"faces\""},
        RejectedSet{HC_Set_Color, "faces", "must be a colour name or (r=, g=, b=)"},
        RejectedSet{HC_Set_Color, "no faces", "cannot be negated"},
        RejectedSet{HC_Set_Color, "faces = (r = 1, g = 0)", "needs all of r, g and b"},
        RejectedSet{HC_Set_Color, "faces = (r = 1, g = 0, b = 0, r = 0)", "sets \"r\" twice"},
        RejectedSet{HC_Set_Color, "faces = (r = 1, g = -0.5, b = 0)",
                    "\"faces/g\" must be from 0 to 1"},
        RejectedSet{HC_Set_Color, "faces = (r = 1, alpha = 0, b = 0)", "must be a colour name"},
        RejectedSet{HC_Set_Color, "faces = (r = 1, g = 0, transmission = 0.5)",
                    "needs all of r, g and b"},
        RejectedSet{HC_Set_Color, "faces = (r = 1, g = 0, b = 0, transmission = 1.5)",
                    "\"faces/transmission\" must be from 0 to 1"},
        RejectedSet{HC_Set_Color,
                    "faces = (transmission = 0, r = 1, g = 0, b = 0, transmission = 1)",
                    "sets \"transmission\" twice"},
        RejectedSet{HC_Define_System_Options, "errors = loud", "must be on or off"},
        RejectedSet{HC_Define_System_Options, "anti-alias", "unknown system option"}),
    LumoTest::CaseNames<&RejectedSet::text>());

TEST_F(OptionSet, CommonHeuristicsAndDriverOptionsAreAccepted) {
    HC_Set_Heuristics("backplane culling, quick moves, no hidden surfaces, "
                      "polygon handedness = left, culling = (view frustum, extent = 4)");
    // Here anti-alias takes a number, while the rendering option of the same name takes
    // sub-options. The quotes around the title are dropped when shown, but the space inside it
    // stays.
    HC_Set_Driver_Options("double-buffering, border = off, anti-alias = 4, "
                          "subscreen = (-1, 1, -1, 1), title = \"Lumo scene\"");
    EXPECT_TRUE(reports.empty()) << lastMessage();
    EXPECT_EQ(ShowHeuristics(picture), "backplane culling,quick moves,no hidden surfaces,"
                                       "polygon handedness=left,culling=(view frustum,extent=4)");
    EXPECT_EQ(ShowDriverOptions(picture),
              "double-buffering,border=off,anti-alias=4,subscreen=(-1,1,-1,1),title=Lumo scene");
}

TEST_F(OptionSet, ColoursByNameAndLevelsAreHeldAndReplaceWhole) {
    // The name is found despite its capitals and double space; it is shown with its capitals and a
    // single space.
    HC_Set_Color("faces = Dark  Grey, lines = (r = 0.25, g = 0.5, b = 1)");
    // Levels may come in any order. The new list replaces the old one whole, so it is shown in its
    // own order g, b, r, where anti-alias sub-options would have merged.
    HC_Set_Color("lines = (g = 0, b = 0, r = 1), markers = teal");
    EXPECT_TRUE(reports.empty()) << lastMessage();
    EXPECT_EQ(ShowColor(picture), "faces=Dark Grey,lines=(g=0,b=0,r=1),markers=teal");
    // An unset colour becomes an empty vector, so a comparison fails cleanly instead of reading an
    // empty optional.
    const auto rgb = [&](const char* geometry) {
        const std::optional<Rgb> c = SegmentColor(picture, geometry);
        return c ? std::vector<float>{c->r, c->g, c->b} : std::vector<float>{};
    };
    // Exact comparison works because 0.25, 0.5 and 1 have exact float values.
    EXPECT_EQ(rgb("faces"), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(rgb("lines"), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(rgb("markers"), (std::vector<float>{0, 0.5f, 0.5f}));
    // A transmission is held beside the levels; a colour without one is opaque.
    HC_Set_Color("faces = (r = 1, g = 0, b = 0, transmission = 0.5)");
    EXPECT_TRUE(reports.empty()) << lastMessage();
    EXPECT_EQ(rgb("faces"), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(SegmentColor(picture, "faces")->transmission, 0.5f);
    EXPECT_EQ(SegmentColor(picture, "lines")->transmission, 0.0f);
    HC_Open_Segment("child");
    // The child lies under a picture with a faces colour, yet has none itself: SegmentColor
    // reports what is set on the segment, not what it would inherit.
    EXPECT_EQ(SegmentColor(OpenSegmentKey().value(), "faces"), std::nullopt);
    HC_Close_Segment();
}

TEST_F(OptionSet, LineWeightIsSetAndNonsenseIsRefused) {
    EXPECT_EQ(ShowLineWeight(picture), std::nullopt);
    HC_Set_Line_Weight(3.0);
    HC_Set_Line_Weight(-1.0);
    // NaN compares false with everything, so a plain "less than zero" check would let it through.
    HC_Set_Line_Weight(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(ShowLineWeight(picture), 3.0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].message.find("not -1"), std::string::npos) << reports[0].message;
    // Zero is a valid weight and distinct from the unset state, which reads as nullopt.
    HC_Set_Line_Weight(0);
    EXPECT_EQ(ShowLineWeight(picture), 0.0);
}

TEST_F(OptionSet, SettingWithNoSegmentOpenIsAnError) {
    HC_Close_Segment();
    HC_Set_Rendering_Options("anti-alias");
    // Even an empty text is reported here, although it is accepted while a segment is open.
    HC_Set_Heuristics("");
    HC_Set_Line_Weight(1);
    ASSERT_EQ(reports.size(), 3u);
    for (const Report& report : reports)
        EXPECT_EQ(report.message, "no segment is open");
    EXPECT_EQ(ShowRenderingOptions(picture), "");
}

TEST_F(OptionSet, AnEmptyTextIsAcceptedAndChangesNothing) {
    HC_Set_Heuristics("backplane culling");
    HC_Set_Heuristics("");
    // Blanks alone count as empty. An empty text is therefore no way to clear options already set.
    HC_Set_Rendering_Options("  ");
    EXPECT_TRUE(reports.empty()) << lastMessage();
    EXPECT_EQ(ShowHeuristics(picture), "backplane culling");
}

// The display and its switches; these tests look at stderr itself.
class ErrorDisplay : public OptionSet {
protected:
    std::string showSystemOptions() {
        // One char more than HC_MAX_ANSWER leaves room for the terminating null. The return copies
        // the text into a string before the array is gone.
        std::array<char, HC_MAX_ANSWER + 1> answer{};
        HC_Show_System_Options(answer.data());
        return answer.data();
    }
    std::string setAndCaptureStderr(const char* text) {
        ::testing::internal::CaptureStderr();
        // The capture spans this one call, so the result holds only what it displayed.
        HC_Set_Rendering_Options(text);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(ErrorDisplay, ShowsOneLinePerErrorUnlessSwitchedOff) {
    HC_Define_System_Options("errors, warnings");
    // Naming two switches leaves the third alone: fatal errors stays off, as the fixture has it.
    EXPECT_EQ(showSystemOptions(), "fatal errors=off,errors=on,warnings=on");
    EXPECT_EQ(setAndCaptureStderr("sparkles"),
              "HOOPS error in HC_Set_Rendering_Options: unknown rendering option "
              "\"sparkles\" in \"sparkles\"\n");

    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    EXPECT_EQ(showSystemOptions(), "fatal errors=off,errors=off,warnings=off");
    EXPECT_EQ(setAndCaptureStderr("sparkles"), "");
    // Switched off, the error still reaches the handler.
    EXPECT_EQ(reports.size(), 2u);

    HC_Define_System_Options("errors");
    EXPECT_NE(setAndCaptureStderr("anti-alias = ("), "");
    HC_Define_System_Options("no errors");
    EXPECT_EQ(setAndCaptureStderr("anti-alias = ("), "");
}

TEST_F(ErrorDisplay, WarningsHaveTheirOwnSwitch) {
    // Errors are off, so anything captured below must come through the warnings switch.
    HC_Define_System_Options("errors = off, warnings = on");
    // Ten characters more than the longest answer, so the title cannot fit the buffer and showing
    // it has to warn.
    std::string longTitle = "title = \"" + std::string(HC_MAX_ANSWER + 10, 'x') + "\"";
    HC_Set_Driver_Options(longTitle.c_str());
    std::array<char, HC_MAX_ANSWER + 1> answer{};
    ::testing::internal::CaptureStderr();
    HC_Show_Driver_Options(answer.data());
    const std::string shown = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix; the rest of the warning is left open.
    EXPECT_EQ(shown.rfind("HOOPS warning in HC_Show_Driver_Options: ", 0), 0u) << shown;
    HC_Define_System_Options("no warnings");
    ::testing::internal::CaptureStderr();
    HC_Show_Driver_Options(answer.data());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ErrorDisplay, ASinkTakesTheLinesInsteadOfStderrUntilItIsCleared) {
    HC_Define_System_Options("errors");
    std::vector<std::string> lines;
    SetErrorDisplay([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(setAndCaptureStderr("sparkles"), "");
    HC_Define_System_Options("no errors");
    EXPECT_EQ(setAndCaptureStderr("sparkles"), ""); // switched off: the sink gets nothing
    // Only the first call reached the sink, as the same line stderr would get, newline included.
    EXPECT_EQ(lines, std::vector<std::string>{"HOOPS error in HC_Set_Rendering_Options: unknown "
                                              "rendering option \"sparkles\" in \"sparkles\"\n"});
    HC_Define_System_Options("errors");
    // Clearing the sink sends lines to stderr again and ends its hold on the local vector.
    SetErrorDisplay(nullptr);
    EXPECT_NE(setAndCaptureStderr("sparkles"), "");
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ErrorDisplay, DefaultsShowEverythingAndAResetRestoresThem) {
    // The fixture keeps the switches off; Reset turns them on again and leaves no segment open,
    // which is why the close below fails.
    Reset();
    EXPECT_EQ(showSystemOptions(), "fatal errors=on,errors=on,warnings=on");
    ::testing::internal::CaptureStderr();
    HC_Close_Segment();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "HOOPS error in HC_Close_Segment: no segment is open\n");
}

TEST_F(ErrorDisplay, OtherSystemOptionsAreKeptBesideTheSwitches) {
    HC_Define_System_Options("application = \"lumo bench\", debug = 2");
    // The three switches come first, even when unnamed, followed by the other options in the order
    // given.
    EXPECT_EQ(showSystemOptions(),
              "fatal errors=off,errors=off,warnings=off,application=lumo bench,debug=2");
}

// Needs no fixture, as it formats reports built on the spot. The text has no newline, unlike the
// displayed lines.
TEST(ErrorReport, FormatNamesSeverityFunctionAndMessage) {
    EXPECT_EQ(FormatReport({Report::Severity::Warning, "HC_X", "m"}), "HOOPS warning in HC_X: m");
    EXPECT_EQ(FormatReport({Report::Severity::Error, "HC_X", "m"}), "HOOPS error in HC_X: m");
    EXPECT_EQ(FormatReport({Report::Severity::Fatal, "HC_X", "m"}), "HOOPS fatal error in HC_X: m");
}

} // namespace
} // namespace hoops::test
