// Colours at the points of a shell: kept, shown, traced, refused where they cannot be kept.
#include "HoopsTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace hoops::test {
namespace {

// Each test starts with a closed segment that holds a shell of four points and a polyline. The
// shell is the one that takes colours; the polyline serves as the neighbour that must not change
// and as a key of the wrong type.
class PointColors : public HoopsTest {
protected:
    HC_KEY shell = -1;
    HC_KEY line = -1;
    HC_KEY segment = -1;

    void SetUp() override {
        HoopsTest::SetUp();
        segment = openPicture();
        const HC_POINT quad[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // A face is a count followed by that many point indices, so one face of four points takes
        // the 5 integers passed below.
        const int face[] = {4, 0, 1, 2, 3};
        shell = HC_Insert_Shell(4, quad, 5, face);
        line = insertLine({0, 0, 0}, {1, 1, 1});
        HC_Close_Segment();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with keys
        // that were never filled in.
        ASSERT_TRUE(reports.empty()) << lastMessage();
    }
};

// Compares the levels exactly, with no tolerance, so it holds only if colours come back just as
// they were given. Sizes are compared first, which keeps the index into the second vector in
// range.
bool same(const std::vector<PointColor>& a, const std::vector<PointColor>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return false;
    return true;
}

TEST_F(PointColors, AreKeptShownAndTakenAwayWithoutMovingTheBounds) {
    EXPECT_TRUE(ShowGeometry(shell).pointColors.empty()) << "a shell has none to start with";
    // The bounds, the generation and the revisions are all read before the change, since the
    // checks below compare them with what is read after it.
    const auto bounds = ShowBounds(segment);
    const std::uint64_t generation = Generation();
    const Revisions revisions = SegmentRevisions(segment);
    const std::uint64_t revision = ViewGeometry(shell).revision;
    const std::uint64_t lineRevision = ViewGeometry(line).revision;
    const std::vector<PointColor> colors{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    SetShellPointColors(shell, colors);
    EXPECT_TRUE(same(ShowGeometry(shell).pointColors, colors));
    EXPECT_EQ(ViewGeometry(shell).pointColors.size(), 4u);
    EXPECT_GT(Generation(), generation) << "a picture drawn before is out of date";
    // What the segment draws has changed, and the shell with it; its attributes have not.
    EXPECT_GT(SegmentRevisions(segment).content, revisions.content);
    EXPECT_GT(SegmentRevisions(segment).subtree, revisions.subtree);
    EXPECT_EQ(SegmentRevisions(segment).attributes, revisions.attributes);
    EXPECT_GT(ViewGeometry(shell).revision, revision);
    EXPECT_EQ(ViewGeometry(line).revision, lineRevision) << "the line beside it is the same";
    const auto after = ShowBounds(segment);
    // Both bounds must be present before they are dereferenced below.
    ASSERT_TRUE(bounds && after);
    // Compares bytes, which is stricter than comparing numbers: even a 0.0 that turned into -0.0
    // would fail.
    EXPECT_EQ(std::memcmp(&*bounds, &*after, sizeof *after), 0);
    // An empty list takes the colours away. It is the one size other than the number of points
    // that is accepted; three colours for four points are refused, as the table further down
    // shows.
    SetShellPointColors(shell, {});
    EXPECT_TRUE(ShowGeometry(shell).pointColors.empty());
    EXPECT_TRUE(reports.empty()) << lastMessage();
}

// The refused call is in the trace too, with its single colour, so a call has to be traced before
// its arguments are rejected. The floats are written short: 0.1f appears as 0.1.
TEST_F(PointColors, AreTracedAsTheCallWasMade) {
    std::vector<std::string> lines;
    SetTraceSink([&](const std::string& text) { lines.push_back(text); });
    SetShellPointColors(shell, {{1, 0, 0}, {0, 0.5f, 0}, {0, 0, 1}, {0.1f, 1, 1}});
    EXPECT_THROW(SetShellPointColors(shell, {{1, 0, 0}}), std::invalid_argument);
    // The sink holds a reference to the local vector, so it is taken out before that vector goes
    // away.
    SetTraceSink({});
    EXPECT_THAT(lines, ::testing::ElementsAre("SetShellPointColors(" + std::to_string(shell) +
                                                  ", 4, [(1, 0, 0), (0, 0.5, 0), (0, 0, 1), "
                                                  "(0.1, 1, 1)])",
                                              "SetShellPointColors(" + std::to_string(shell) +
                                                  ", 1, [(1, 0, 0)])"));
}

struct Refused {
    const char* name;
    bool onTheLine; // given the polyline's key instead of the shell's
    std::vector<PointColor> colors;
    const char* message;
};

// The fixture comes from PointColors and only the parameter from WithParamInterface. TestWithParam
// would bring in a second ::testing::Test base.
class RefusedColors : public PointColors, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedColors, AreRefusedNamingTheCallAndTheArgumentAndChangeNothing) {
    const Refused& c = GetParam();
    const std::vector<PointColor> kept{{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}};
    // Colours are set first so that the shell has something to lose. On a shell without colours, a
    // refused call that cleared them would look the same as one that changed nothing.
    SetShellPointColors(shell, kept);
    const std::uint64_t generation = Generation();
    const std::uint64_t revision = SegmentRevisions(segment).content;
    try {
        SetShellPointColors(c.onTheLine ? line : shell, c.colors);
        // Unlike FAIL(), this does not return, so the checks after the try block still run.
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("SetShellPointColors: argument \""));
        EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
    }
    EXPECT_TRUE(same(ShowGeometry(shell).pointColors, kept));
    EXPECT_EQ(Generation(), generation);
    EXPECT_EQ(SegmentRevisions(segment).content, revision);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Colours are counted from 0, so the 1.5 in the second entry is reported as "colour 1". The rows
// with a bad level hold four colours, so the count fits and the level is the only fault. NaN has
// its own row because it compares false with both 0 and 1, and a test for "below 0 or above 1"
// would let it through.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedColors,
    ::testing::Values(
        Refused{"NotAShell", true, {{1, 0, 0}, {0, 1, 0}}, "names a polyline, not a shell"},
        Refused{"TooFew",
                false,
                {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                "\"colors\" holds 3 colours for the 4 points of the shell"},
        Refused{"TooMany", false, std::vector<PointColor>(5), "holds 5 colours for the 4 points"},
        Refused{"AboveOne",
                false,
                {{0, 0, 0}, {0, 1.5f, 0}, {0, 0, 0}, {0, 0, 0}},
                "\"colors\": colour 1 (0, 1.5, 0) has a level that is not a number from 0 to 1"},
        Refused{"BelowZero",
                false,
                {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -0.25f}},
                "colour 3 (0, 0, -0.25)"},
        Refused{"NotANumber", false, {{kNaN, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "colour 0"},
        Refused{
            "Infinite", false, {{0, 0, 0}, {0, 0, 0}, {kInfinity, 0, 0}, {0, 0, 0}}, "colour 2"}),
    [](const ::testing::TestParamInfo<Refused>& param) { return std::string(param.param.name); });

TEST_F(PointColors, AKeyThatNamesNothingIsRefused) {
    // The empty list would be accepted for a real shell, so the key is the only thing to refuse.
    EXPECT_THAT([] { SetShellPointColors(999999, {}); },
                ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr(
                    "argument \"shell\": key 999999 names nothing, not a shell")));
}

} // namespace
} // namespace hoops::test
