// The trace: one line per HC_ call in the bench's documented format.
#include "HoopsTestSupport.h"

#include <tuple>

namespace hoops::test {
namespace {

// A tuple lets EXPECT_EQ compare a point's three coordinates in one go. The comparison is exact,
// with no tolerance, though -0 and 0 count as equal.
std::tuple<float, float, float> Xyz(const HC_POINT& p) {
    return {p.x, p.y, p.z};
}

// Nothing is recorded until a test calls startTrace, so segments and geometry can be set up first
// without adding to the expected lines.
class Trace : public HoopsTest {
protected:
    std::vector<std::string> lines;
    // The sink appends to the fixture's own vector and does not empty it, so a test that wants a
    // fresh count clears lines itself.
    void startTrace() {
        SetTraceSink([this](const std::string& line) { lines.push_back(line); });
    }
};

TEST_F(Trace, LinesOfACommandLikeSequence) {
    const HC_KEY picture = HC_Create_Segment("/picture");
    HC_Open_Segment_By_Key(picture);
    HC_Open_Segment("1");
    // These two points are the opposite corners of the box expected below: least (0, 0, -2.5),
    // greatest (1, 1, 4).
    const HC_POINT points[] = {{0, 0, -2.5f}, {1, 1, 4}};
    const HC_KEY line = HC_Insert_Polyline(2, points);
    HC_Close_Segment();
    startTrace();

    HC_Open_Segment_By_Key(picture);
    HC_Set_Rendering_Options("anti-alias = (lines = on)");
    HC_POINT min;
    HC_POINT max;
    HC_Compute_Circumcuboid("1", &min, &max);
    char answer[HC_MAX_ANSWER + 1];
    HC_Show_Device_Info(".", "alive", answer);
    HC_Set_Line_Weight(0.1);
    HC_Set_Color("faces = (r = 1, g = 0.5, b = 0)");
    // The arguments cover number formatting: 1e-7 gets a two-digit exponent as 1e-07, negative
    // zero keeps its sign, and 3 has no decimal point.
    const HC_KEY marker = HC_Insert_Marker(1e-7, -0.0, 3);
    HC_Close_Segment();

    const std::vector<std::string> expected = {
        "HC_Open_Segment_By_Key(" + std::to_string(picture) + ")",
        "HC_Set_Rendering_Options(\"anti-alias = (lines = on)\")",
        "HC_Compute_Circumcuboid(\"1\") -> (0, 0, -2.5), (1, 1, 4)",
        "HC_Show_Device_Info(\".\", \"alive\") -> \"yes\"",
        "HC_Set_Line_Weight(0.1)",
        "HC_Set_Color(\"faces = (r = 1, g = 0.5, b = 0)\")",
        "HC_Insert_Marker(1e-07, -0, 3) -> " + std::to_string(marker),
        "HC_Close_Segment()",
    };
    EXPECT_EQ(lines, expected);
    // The marker was inserted after the polyline, so its key must be the greater one.
    EXPECT_GT(marker, line);
}

TEST_F(Trace, TextsAreEscapedAndUnwrittenOutputsAreNone) {
    HC_Open_Segment("/picture");
    startTrace();
    // Quotes and backslashes get a backslash before them; the control bytes, 0x7f, the non-ASCII
    // byte and the newline become \x with two lower-case hex digits.
    HC_Set_Heuristics("say \"hi\" \\ \x01\x7f\xe9\n");
    HC_POINT min;
    HC_POINT max;
    HC_Compute_Circumcuboid(".", &min, &max); // no geometry
    HC_Compute_Circumcuboid("missing", &min, &max);
    // A null input is written as null without quotes, which keeps it distinct from a text; a null
    // output is left out of the arguments and shown as none after the arrow.
    HC_Set_Rendering_Options(nullptr);
    HC_Show_System_Options(nullptr);
    const HC_KEY again = HC_Open_Segment("/picture");
    HC_Show_Existence_By_Key(again);
    HC_Define_System_Options("warnings");
    char answer[HC_MAX_ANSWER + 1];
    HC_Show_System_Options(answer);
    // An unknown query does write its answer, an empty text, so the trace shows "" and not none.
    HC_Show_Device_Info(".", "nonsense", answer);

    const std::vector<std::string> expected = {
        "HC_Set_Heuristics(\"say \\\"hi\\\" \\\\ \\x01\\x7f\\xe9\\x0a\")",
        "HC_Compute_Circumcuboid(\".\") -> none, none",
        "HC_Compute_Circumcuboid(\"missing\") -> none, none",
        "HC_Set_Rendering_Options(null)",
        "HC_Show_System_Options() -> none",
        "HC_Open_Segment(\"/picture\") -> " + std::to_string(again),
        "HC_Show_Existence_By_Key(" + std::to_string(again) + ") -> 1",
        "HC_Define_System_Options(\"warnings\")",
        "HC_Show_System_Options() -> \"fatal errors=off,errors=off,warnings=on\"",
        "HC_Show_Device_Info(\".\", \"nonsense\") -> \"\"",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Trace, GeometryInputsAndFailedCallsAreTraced) {
    HC_Open_Segment("/picture");
    startTrace();
    const HC_POINT points[] = {{0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The list holds a count and then that many point indices, so one triangle takes 4 ints.
    const int faces[] = {3, 0, 1, 2};
    const HC_KEY shell = HC_Insert_Shell(3, points, 4, faces);
    // One point is too few for a polyline: the call returns -1, and the trace shows that as its
    // result.
    HC_Insert_Polyline(1, points);
    HC_Open_Segment_By_Key(-5);

    const std::vector<std::string> expected = {
        "HC_Insert_Shell(3, [(0.5, 0, 0), (0, 1, 0), (0, 0, 1)], 4, [3, 0, 1, 2]) -> " +
            std::to_string(shell),
        "HC_Insert_Polyline(1, [(0.5, 0, 0)]) -> -1",
        "HC_Open_Segment_By_Key(-5)",
    };
    EXPECT_EQ(lines, expected);
}

// A host that checked its shell itself hands the vectors over; what the system traces and keeps
// is what HC_Insert_Shell traces and keeps for the same shell, and so is a refusal.
TEST_F(Trace, AShellHandedOverIsTracedAndKeptAsHC_Insert_ShellKeepsIt) {
    const std::vector<HC_POINT> points = {{0, 0, 0}, {4, 0, 0}, {0, 4, 1},
                                          {1, 1, 0}, {2, 1, 0}, {1, 2, 0}};
    // Two runs of a count and three indices make 8 ints; the negative count of the second must
    // reach the trace and the stored faces unchanged.
    const std::vector<int> faces = {3, 0, 1, 2, -3, 3, 4, 5};
    const std::string traced = "HC_Insert_Shell(6, [(0, 0, 0), (4, 0, 0), (0, 4, 1), (1, 1, 0), "
                               "(2, 1, 0), (1, 2, 0)], 8, [3, 0, 1, 2, -3, 3, 4, 5]) -> ";
    const HC_KEY copiedIn = HC_Create_Segment("/copied");
    const HC_KEY handedIn = HC_Create_Segment("/handed");
    startTrace();
    HC_Open_Segment_By_Key(copiedIn);
    const HC_KEY copied = HC_Insert_Shell(6, points.data(), 8, faces.data());
    HC_Close_Segment();
    HC_Open_Segment_By_Key(handedIn);
    const HC_KEY handed = InsertCheckedShell(points, faces);
    HC_Close_Segment();

    // Each half traces open, insert and close, which puts the two inserts at indices 1 and 4. The
    // size is asserted first because the indexing relies on it.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], traced + std::to_string(copied));
    EXPECT_EQ(lines[4], traced + std::to_string(handed));
    const Geometry a = ShowGeometry(copied);
    const Geometry b = ShowGeometry(handed);
    EXPECT_EQ(b.type, Entity::Type::Shell);
    EXPECT_EQ(b.faces, a.faces);
    // The loop indexes both vectors by the size of one, so a mismatch has to end the test here.
    ASSERT_EQ(b.points.size(), a.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(Xyz(b.points[i]), Xyz(a.points[i]));
    }
    const auto copiedBox = ShowBounds(copiedIn);
    const auto handedBox = ShowBounds(handedIn);
    ASSERT_TRUE(copiedBox && handedBox);
    EXPECT_EQ(Xyz(handedBox->first), Xyz(copiedBox->first));
    EXPECT_EQ(Xyz(handedBox->second), Xyz(copiedBox->second));

    lines.clear(); // with no segment open, both refuse alike
    EXPECT_EQ(HC_Insert_Shell(6, points.data(), 8, faces.data()), -1);
    EXPECT_EQ(InsertCheckedShell(points, faces), -1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], traced + "-1");
    EXPECT_EQ(lines[1], lines[0]);
}

TEST_F(Trace, ALineIsSentAlsoWhenTheHandlerThrowsAndAnEmptySinkStops) {
    startTrace();
    throwOnReports();
    // No segment is open, so the close is reported as an error and the handler throws; the line
    // must have reached the sink all the same.
    EXPECT_THROW(HC_Close_Segment(), GraphicsError);
    EXPECT_EQ(lines, std::vector<std::string>{"HC_Close_Segment()"});
    SetTraceSink({});
    HC_Create_Segment("/quiet");
    // The count stays at the one line from the failed close, which shows that the later create was
    // not traced.
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
} // namespace hoops::test
