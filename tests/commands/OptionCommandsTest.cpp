// The commands that hand options to the graphics system: SetRenderingOpts and SetHeuristics
// (texts as the script wrote them), setAntiAlias, SetLineWidth and ShowErrors.
#include "CommandFixture.h"

#include <climits>
#include <ostream>
#include <stdexcept>

namespace {

using namespace commands_test;

// The twins: the same steps, another HC_ function.
struct PassThrough {
    // The name the command is registered under; it also serves as the suffix of the test's name.
    const char* command;
    // The function as the trace spells it, without the parenthesis.
    const char* function;
};

void PrintTo(const PassThrough& c, std::ostream* out) {
    *out << c.command;
}

class PassThroughTest : public CommandFixture, public ::testing::WithParamInterface<PassThrough> {};

TEST_P(PassThroughTest, SendsTheTextUnchangedInsideOneOpenClosePair) {
    struct Case {
        std::wstring text;
        std::string literal; // as the trace shows the narrow text
    };
    // The blanks at both ends and around the comma must survive, and an empty text is still sent.
    // In the last case the one character U+00E9 becomes the bytes C3 A9, which the trace writes as
    // escapes, just as it escapes the inner quotes.
    const Case cases[] = {
        {L"no lighting interpolation", "\"no lighting interpolation\""},
        {L"lighting interpolation", "\"lighting interpolation\""},
        {L"", "\"\""},
        {L"  quick moves = xor ,backplane culling ", "\"  quick moves = xor ,backplane culling \""},
        {L"title = \"caf\u00e9\"", "\"title = \\\"caf\\xc3\\xa9\\\"\""}, // UTF-8 from the host
    };
    CollectReports(); // some of the texts are not options of this kind
    for (const Case& c : cases) {
        StartTrace();
        EXPECT_TRUE(RunBool(GetParam().command, Text(c.text)));
        EXPECT_EQ(trace,
                  (Lines{OpenPicture(), std::string(GetParam().function) + "(" + c.literal + ")",
                         Close()}));
    }
    // The rejected texts must not have left the segment open either.
    EXPECT_EQ(hoops::OpenDepth(), 0);
}

TEST_P(PassThroughTest, TextTheGraphicsSystemRejectsStillGivesTrue) {
    CollectReports();
    StartTrace();
    EXPECT_TRUE(RunBool(GetParam().command, Text(L"no such option = (((")));
    // The open, the option call and the close: the segment is closed even after a refusal. The
    // refusal shows only in the reports, not in the result.
    EXPECT_EQ(trace.size(), 3U);
    EXPECT_FALSE(reports.empty());
}

TEST_P(PassThroughTest, TextWithoutNarrowFormFailsBeforeTheViewIsExamined) {
    StartTrace();
    // The explicit length keeps all three characters; built from the literal alone, the string
    // would end at the NUL and be just "a".
    const std::wstring withNul(L"a\0b", 3);
    EXPECT_THROW(Run(GetParam().command, Text(withNul)), std::invalid_argument);
    SetView(nullptr); // the conversion comes first, so its error wins over the view's
    EXPECT_THROW(Run(GetParam().command, Text(withNul)), std::invalid_argument);
    // Neither call got as far as opening the segment, so the throw leaves nothing to close.
    EXPECT_EQ(trace, Lines{});
}

TEST_P(PassThroughTest, OptionsLandOnThePictureSegment) {
    // Each twin stores its options in a different place, so both the text to set and the function
    // that reads it back follow from the parameter.
    const bool rendering = std::string(GetParam().function) == "HC_Set_Rendering_Options";
    EXPECT_TRUE(
        RunBool(GetParam().command, Text(rendering ? L"local viewer" : L"backplane culling")));
    const std::string held =
        rendering ? hoops::ShowRenderingOptions(Picture()) : hoops::ShowHeuristics(Picture());
    EXPECT_NE(held.find(rendering ? "local viewer" : "backplane culling"), std::string::npos)
        << held;
}

INSTANTIATE_TEST_SUITE_P(Twins, PassThroughTest,
                         ::testing::Values(PassThrough{"SetRenderingOpts",
                                                       "HC_Set_Rendering_Options"},
                                           PassThrough{"SetHeuristics", "HC_Set_Heuristics"}),
                         [](const auto& test) { return std::string(test.param.command); });

using AntiAliasTest = CommandFixture;

TEST_F(AntiAliasTest, SetsLinesThenTextWithOneSwitch) {
    // The second "off" in a row shows that the command sends both settings again even when nothing
    // changes.
    for (const bool on : {true, false, false}) {
        const std::string state = on ? "on" : "off";
        StartTrace();
        EXPECT_TRUE(RunBool("setAntiAlias", Bool(on)));
        EXPECT_EQ(
            trace,
            (Lines{OpenPicture(),
                   "HC_Set_Rendering_Options(\"anti-alias = (lines = " + state + ")\")",
                   "HC_Set_Rendering_Options(\"anti-alias = (text = " + state + ")\")", Close()}));
    }
}

using LineWidthTest = CommandFixture;

TEST_F(LineWidthTest, PassesTheWidthAsADoubleWhateverItsValue) {
    CollectReports(); // a negative weight is the graphics system's to refuse
    struct Case {
        std::int64_t width;
        const char* traced;
    };
    // A double holds each 32-bit integer exactly, so both limits must appear in the trace to the
    // last digit.
    const Case cases[] = {
        {3, "3"}, {0, "0"}, {-2, "-2"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        StartTrace();
        EXPECT_TRUE(RunBool("SetLineWidth", Int(c.width))) << c.width;
        EXPECT_EQ(trace, (Lines{OpenPicture(), std::string("HC_Set_Line_Weight(") + c.traced + ")",
                                Close()}));
    }
    // Depends on the order of the cases: INT_MIN comes last and is refused, which leaves the
    // INT_MAX set just before it.
    EXPECT_EQ(hoops::ShowLineWeight(Picture()), INT_MAX); // the last weight the system accepted
}

// The module keeps one command object, so an earlier call's width must not carry over.
TEST_F(LineWidthTest, WidthNeverSetIsOneWhateverAnEarlierCallGave) {
    // Leaves 7 in the shared command object, the value that must not show up below.
    EXPECT_TRUE(RunBool("SetLineWidth", Int(7)));
    // A call by name without the width is refused, so the default can be seen only through
    // TypedCommand.
    EXPECT_EQ(MessageOf<CommandCallError>([&] { Run("SetLineWidth"); }),
              "Hoops.SetLineWidth: missing required argument \"width\" (int)");
    TypedCommand command(*module, "SetLineWidth");
    EXPECT_EQ(command.GetInt("width"), 1);
    StartTrace();
    command.Run();
    EXPECT_TRUE(command.GetBool());
    EXPECT_EQ(trace, (Lines{OpenPicture(), "HC_Set_Line_Weight(1)", Close()}));
}

using ShowErrorsTest = CommandFixture;

// The text for "on" names errors and warnings but not fatal errors, so the two are not mirror
// images. Repeating "on" sends its text again.
TEST_F(ShowErrorsTest, DefinesOneOfTwoFixedSystemOptionTextsWithoutOpeningASegment) {
    const char* off =
        "HC_Define_System_Options(\"fatal errors = off, errors = off, warnings = off\")";
    const char* on = "HC_Define_System_Options(\"errors, warnings\")";
    StartTrace();
    EXPECT_TRUE(RunBool("ShowErrors", Bool(false)));
    EXPECT_TRUE(RunBool("ShowErrors", Bool(true)));
    EXPECT_TRUE(RunBool("ShowErrors", Bool(true)));
    EXPECT_EQ(trace, (Lines{off, on, on}));
}

} // namespace
