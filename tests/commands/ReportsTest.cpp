// The commands that report text: ShowDriverOpts, ShowSystemOpts and Version.
#include "CommandFixture.h"

#include "framework/HoopsText.h"

#include <orbviz/View3DAdapterHoops.h>

#include <string>

namespace {

using namespace commands_test;

class ShowDriverOptsTest : public CommandFixture {
protected:
    // The ten queries between the open and the close, with the answers of the headless driver.
    Lines ExpectedTrace(const std::string& driverOptionsLiteral) const {
        // The order matters, as the whole trace is compared. The argument must come with its outer
        // quotes and with inner ones already escaped, because it is pasted in as it is.
        return {OpenPicture(),
                "HC_Show_Driver_Options() -> " + driverOptionsLiteral,
                "HC_Show_Device_Info(\".\", \"alive\") -> \"yes\"",
                "HC_Show_Device_Info(\".\", \"exists\") -> \"yes\"",
                "HC_Show_Device_Info(\".\", \"driver config\") -> \"default\"",
                "HC_Show_Device_Info(\".\", \"driver config id\") -> \"0\"",
                "HC_Show_Device_Info(\".\", \"driver config version\") -> \"1.0\"",
                "HC_Show_Device_Info(\".\", \"driver type\") -> \"headless\"",
                "HC_Show_Device_Info(\".\", \"driver version\") -> \"23.10\"",
                "HC_Show_Device_Info(\".\", \"display\") -> \"none\"",
                "HC_Show_Device_Info(\".\", \"display type\") -> \"offscreen\"",
                Close()};
    }
    // Has no line break at either end. A report is the driver options, one line break, then this
    // block, so with no options it starts with an empty line.
    static constexpr const wchar_t* kDeviceLines = L"Device Info:\n"
                                                   L"alive = yes\n"
                                                   L"exists = yes\n"
                                                   L"driver config = default\n"
                                                   L"driver config id = 0\n"
                                                   L"driver config version = 1.0\n"
                                                   L"driver type = headless\n"
                                                   L"driver version = 23.10\n"
                                                   L"display = none\n"
                                                   L"display type = offscreen";

    // The text as a trace literal shows it (quotes escaped).
    static std::string EscapedQuotes(const std::string& text) {
        // Turns a "b" into a \"b\". Only quotes are handled, so it suits plain text without
        // backslashes or high bytes.
        std::string out;
        for (char c : text) {
            out += c == '"' ? std::string("\\\"") : std::string(1, c);
        }
        return out;
    }

    // Makes three HC_ calls of its own, so it belongs before StartTrace.
    void SetDriverOptions(const std::string& options) {
        HC_Open_Segment_By_Key(Picture());
        HC_Set_Driver_Options(options.c_str());
        HC_Close_Segment();
    }
};

TEST_F(ShowDriverOptsTest, EmptyDriverOptionsGiveAnEmptyFirstLine) {
    StartTrace();
    EXPECT_EQ(RunText("ShowDriverOpts"), std::wstring(L"\n") + kDeviceLines);
    EXPECT_EQ(trace, ExpectedTrace("\"\""));
}

// An answer that holds commas itself is split the same way.
TEST_F(ShowDriverOptsTest, EachCommaSeparatedPieceIsALineAndTheBlankAfterACommaStays) {
    SetDriverOptions("double-buffering, no border, title = \"a, b\"");
    // The expectation is built from the system's own answer, because that need not repeat the text
    // as it was set: here the blanks around the equals sign are gone.
    const std::string held = hoops::ShowDriverOptions(Picture());
    // Without a comma inside the quotes the test would not reach the case it is about.
    ASSERT_NE(held.find("\"a, b\""), std::string::npos) << held;
    StartTrace();
    const std::wstring report = RunText("ShowDriverOpts");
    EXPECT_EQ(report, Lumo::HOOPS::CommaListToLines(held) + L"\n" + kDeviceLines);
    // Written out by hand, so it does not lean on CommaListToLines: the quoted a, b breaks after
    // the comma, and the second line keeps its leading blank.
    EXPECT_NE(report.find(L"=\"a\n b\"\n"), std::wstring::npos) << held;
    // Appended, not "\"" + ...: GCC 12 takes that concatenation for an overlapping copy.
    std::string quoted = "\"";
    quoted += EscapedQuotes(held);
    quoted += "\"";
    EXPECT_EQ(trace, ExpectedTrace(quoted));
}

TEST_F(ShowDriverOptsTest, RunningTwiceReplacesTheReport) {
    TypedCommand command(*module, "ShowDriverOpts");
    EXPECT_EQ(command.GetWString(), L""); // nothing before the first run
    command.Run();
    const std::wstring first = command.GetWString();
    command.Run();
    // A run that appended to the old report would give a longer text here.
    EXPECT_EQ(command.GetWString(), first);
}

// The longest answer the system gives fits the buffer, its bytes above 0x7F widened to the
// 16-bit values 0xFF80..0xFFFF.
TEST_F(ShowDriverOptsTest, LongestAnswerArrivesWholeAndHighBytesWidenTo16BitValues) {
    CollectReports(); // the system warns that it cut the answer
    // The title alone is 4000 characters and one high byte, meant to push the whole answer past
    // HC_MAX_ANSWER.
    SetDriverOptions("title = \"" + std::string(4000, 'x') + "\xe9\"");
    SetDriverOptions("border");
    const std::string held = hoops::ShowDriverOptions(Picture());
    // If the answer were not longer than the limit, the substr below would cut nothing and the
    // test would prove nothing.
    ASSERT_GT(held.size(), std::size_t{HC_MAX_ANSWER});

    const std::wstring report = RunText("ShowDriverOpts");
    // The cut is made on the narrow answer, before commas become line breaks, as the limit applies
    // to what the system hands over.
    const std::wstring expectedStart = Lumo::HOOPS::CommaListToLines(held.substr(0, HC_MAX_ANSWER));
    EXPECT_EQ(report.substr(0, expectedStart.size()), expectedStart);
    // The rest must be exactly the device block, so the report neither loses characters at the cut
    // nor carries extra ones.
    EXPECT_EQ(report.substr(expectedStart.size()), std::wstring(L"\n") + kDeviceLines);

    SetDriverOptions("title = \"\xe9\xff\"");
    const std::wstring highBytes = RunText("ShowDriverOpts");
    // As signed 8-bit values the bytes E9 and FF are -23 and -1, which in 16 bits are 0xFFE9 and
    // 0xFFFF. The values are spelled out because a wider wchar_t would give 0xFFFFFFE9 on plain
    // sign extension.
    EXPECT_NE(highBytes.find(std::wstring{wchar_t(0xFFE9), wchar_t(0xFFFF)}), std::wstring::npos);
}

using ShowSystemOptsTest = CommandFixture;

TEST_F(ShowSystemOptsTest, ReportsTheSystemOptionsOneLineEach) {
    const std::string held = hoops::ShowSystemOptions();
    // With no comma the conversion to lines would have nothing to change.
    ASSERT_NE(held.find(','), std::string::npos);
    StartTrace();
    EXPECT_EQ(RunText("ShowSystemOpts"), Lumo::HOOPS::CommaListToLines(held));
    // The answer is put between quotes without escaping, which matches only as long as the options
    // hold no quotes of their own.
    EXPECT_EQ(trace, Lines{"HC_Show_System_Options() -> \"" + held + "\""});
}

TEST_F(ShowSystemOptsTest, LongestAnswerArrivesWholeAndTwoRunsGiveOneReport) {
    CollectReports();
    HC_Define_System_Options(("application = \"" + std::string(3500, 'a') + "\"").c_str());
    const std::string held = hoops::ShowSystemOptions();
    ASSERT_GT(held.size(), std::size_t{HC_MAX_ANSWER});

    TypedCommand command(*module, "ShowSystemOpts");
    // Both runs come before the text is read, so one comparison covers the cut at the limit and
    // the replacing of the earlier report.
    command.Run();
    command.Run();
    EXPECT_EQ(command.GetWString(), Lumo::HOOPS::CommaListToLines(held.substr(0, HC_MAX_ANSWER)));
}

using VersionTest = CommandFixture;

TEST_F(VersionTest, ReturnsTheGraphicsSystemsVersionWidenedAndOnceOnly) {
    // Asked for before StartTrace, so a graphics call made by this query would not be blamed on
    // the command.
    const std::string version = OrbVizHoops::View3DAdapterHoops::HoopsVersion();
    ASSERT_FALSE(version.empty());
    TypedCommand command(*module, "Version");
    EXPECT_EQ(command.GetWString(), L"");
    StartTrace();
    command.Run();
    command.Run();
    // Two runs must still give the version once. This line widens character by character and the
    // next uses the plug-in's own helper; for plain ASCII both give the same text.
    EXPECT_EQ(command.GetWString(), std::wstring(version.begin(), version.end()));
    EXPECT_EQ(command.GetWString(), Lumo::HOOPS::WidenHoopsText(version));
    EXPECT_EQ(trace, Lines{}); // no graphics call of its own
}

} // namespace
