// Metafile text: writing, reading back, refusing malformed files, and saving atomically.
#include "CaseNames.h"
#include "FailingAllocator.h"
#include "HoopsTestSupport.h"
#include "TestPlatform.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace hoops::test {
namespace {

namespace fs = std::filesystem;

// Checks the metafile text from both sides: what a save writes, and what a load accepts, refuses
// and leaves behind. Most tests build a scene under the picture segment, take a description of it
// with describe(), run a load or a save, and compare descriptions, texts or fault positions
// afterwards. The same text is often read twice, whole and a byte at a time, and both ways must
// agree. Tests that need process limits or an alarm do their work in a child process and report
// through its exit code.
class Metafile : public HoopsTest {
protected:
    HC_KEY picture = -1;
    fs::path dir;

    void SetUp() override {
        HoopsTest::SetUp();
        picture = HC_Create_Segment("/picture");
        // The test's name and the process id keep tests that run at the same time out of each
        // other's folder. A parameterised test's name contains a '/', so the path may be more than
        // one level deep.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("hoops-metafile-" + std::string(info->name()) + "-" +
                                           std::to_string(testplatform::ProcessId()));
        // A folder left by an earlier process with the same id would upset the tests that list its
        // files.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        HoopsTest::TearDown();
    }

    // A scene with every kind of item, awkward names and numbers that need every digit.
    void buildScene() {
        // Opened by key, so the calls below act on this test's picture. Each open is paired with a
        // close further down, and nothing stays open at the end.
        HC_Open_Segment_By_Key(picture);
        HC_Set_Rendering_Options("anti-alias = (lines = on, text = off), no lighting "
                                 "interpolation");
        HC_Set_Driver_Options("title = 'a \\ \"b\"', border");
        HC_Set_Line_Weight(0.1);
        HC_Open_Segment("1");
        HC_Set_Heuristics("backplane culling, quick moves = spriting");
        HC_Set_Color("faces = Light Grey, lines = (r = 0.25, g = 1, b = 0), edges = red");
        HC_Set_Visibility("edges = on, no markers");
        // The values are hard cases for text: a negative zero, a very small number, one close to
        // the largest float, and a third, which has no exact decimal form.
        const HC_POINT line[] = {{0.1f, -0.0f, 1e-30f}, {3.4e38f, 1.0f / 3.0f, -2.5f}};
        HC_Insert_Polyline(2, line);
        HC_Insert_Marker(1, 2, 3);
        // The quotes and the backslash in the name have to be escaped in the file, or the text
        // would end early.
        HC_Open_Segment("name with \"quotes\" and \\");
        HC_Set_Color("faces = (r = 1, g = 0, b = 0, transmission = 0.5)");
        const HC_POINT quad[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // A face list is a run of counts, each followed by that many point indices: 3 then 0 1 2,
        // and 4 then 0 1 2 3, which makes the 9 integers passed below.
        const int faces[] = {3, 0, 1, 2, 4, 0, 1, 2, 3};
        const HC_KEY colored = HC_Insert_Shell(4, quad, 9, faces);
        // The colours go by point, not by face: four points, four colours. They are set on a shell
        // that already exists, hence the kept key.
        SetShellPointColors(colored, {{1, 0, 0}, {0, 1.0f / 3.0f, 0}, {0, 0, 1}, {0.1f, 1, 1}});
        // A square with a square hole.
        const HC_POINT ring[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                 {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
        // A negative count marks a hole in the face before it. Here 4 is followed by the outer
        // corners 0 to 3, and -4 by the inner corners 4 7 6 5, which run the opposite way round;
        // 10 integers in all.
        const int ringFaces[] = {4, 0, 1, 2, 3, -4, 4, 7, 6, 5};
        HC_Insert_Shell(8, ring, 10, ringFaces);
        HC_Close_Segment();
        // Creating a segment does not open it, so it has no close of its own: the two closes below
        // belong to "1" and to the picture.
        HC_Create_Segment("empty");
        HC_Close_Segment();
        HC_Close_Segment();
        // A refused call would leave its part out of the scene, and the comparisons would then
        // pass without testing it.
        ASSERT_TRUE(reports.empty()) << lastMessage();
    }
};

// Everything the scene holds below a segment, as a comparable text built from the inspection
// functions (independent of the metafile writer).
std::string describe(HC_KEY segment, const std::string& indent = "") {
    std::ostringstream out;
    // Nine significant digits are enough to tell any two different floats apart, so equal texts
    // mean equal coordinates.
    out.precision(9);
    out << indent << "ro:" << ShowRenderingOptions(segment) << " h:" << ShowHeuristics(segment)
        << " d:" << ShowDriverOptions(segment) << " c:" << ShowColor(segment)
        << " v:" << ShowVisibility(segment) << " lw:";
    // An unset weight prints nothing after "lw:", which keeps it distinct from any weight that is
    // set.
    if (const auto weight = ShowLineWeight(segment))
        out << *weight;
    out << "\n";
    for (const Entity& e : ShowContents(segment)) {
        if (e.type == Entity::Type::Segment) {
            // Goes down into the subsegment with two more spaces of indent, so the same item at
            // another depth gives another text.
            out << indent << "segment " << e.name << "\n" << describe(e.key, indent + "  ");
            continue;
        }
        const Geometry g = ShowGeometry(e.key);
        out << indent << static_cast<int>(g.type);
        for (const HC_POINT& p : g.points)
            out << " " << p.x << "," << p.y << "," << p.z;
        // The letters f and c before the values keep points, faces and colours apart; without them
        // a number moving from one list to the next could go unnoticed.
        for (int f : g.faces)
            out << " f" << f;
        for (const PointColor& c : g.pointColors)
            out << " c" << c.r << "," << c.g << "," << c.b;
        out << "\n";
    }
    return out.str();
}

// Reads the text a byte at a time, so that every token is cut by a refill of the reader.
void readByteByByte(HC_KEY segment, const std::string& text, const std::string& name) {
    // The lambda holds this position by reference, so it carries on from one call to the next.
    std::size_t at = 0;
    ReadMetafileStream(
        segment,
        [&](char* buffer, std::size_t) {
            // Returning zero bytes tells the reader that the source has ended.
            if (at == text.size())
                return std::size_t{0};
            *buffer = text[at++];
            // One byte is handed over however much room the buffer has. The parameters match those
            // of ReadMetafileText, so tests can pick either function through a pointer.
            return std::size_t{1};
        },
        name);
}

TEST_F(Metafile, WritesTheDocumentedText) {
    HC_Open_Segment_By_Key(picture);
    HC_Set_Rendering_Options("anti-alias = (lines = on)");
    HC_Open_Segment("1");
    HC_Set_Color("markers = red");
    HC_Set_Visibility("edges = on");
    const HC_POINT line[] = {{0, 0, -2.5f}, {1, 1, 4}};
    HC_Insert_Polyline(2, line);
    HC_Insert_Marker(0.1, 0, 0);
    const HC_POINT tri[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.2f, 0}, {0.5f, 0.2f, 0}};
    // The face 0 1 2 followed by a hole of three points, 3 2 4. In the text below the negative
    // count becomes the word "hole" and the counts themselves disappear.
    const int faces[] = {3, 0, 1, 2, -3, 3, 2, 4};
    HC_Insert_Shell(5, tri, 8, faces);
    const int triangle[] = {3, 0, 1, 2};
    // Takes just the first three of the five points above, so three colours are needed.
    SetShellPointColors(HC_Insert_Shell(3, tri, 4, triangle), {{1, 0, 0}, {0, 0.5f, 0}, {0, 0, 1}});
    HC_Close_Segment();
    HC_Create_Segment("2");
    HC_Close_Segment();
    // The text holds the picture's content but not the picture itself, so "1" and "2" stand at the
    // outermost level. Option texts come out without the spaces they were set with, and an empty
    // segment is closed on its own line.
    EXPECT_EQ(WriteMetafileText(picture), ";; HMF V1.0 TEXT\n"
                                          "(Rendering_Options \"anti-alias=(lines=on)\")\n"
                                          "(Segment \"1\"\n"
                                          "  (Color \"markers=red\")\n"
                                          "  (Visibility \"edges=on\")\n"
                                          "  (Polyline (0 0 -2.5) (1 1 4))\n"
                                          "  (Marker (0.1 0 0))\n"
                                          "  (Shell (points (0 0 0) (1 0 0) (0 1 0) "
                                          "(0.2 0.2 0) (0.5 0.2 0)) "
                                          "(faces (0 1 2) (hole 3 2 4)))\n"
                                          "  (Shell (points (0 0 0) (1 0 0) (0 1 0)) "
                                          "(faces (0 1 2)) "
                                          "(colors (1 0 0) (0 0.5 0) (0 0 1)))\n"
                                          ")\n"
                                          "(Segment \"2\")\n");
}

TEST_F(Metafile, RoundTripGivesTheSameScene) {
    buildScene();
    const std::string before = describe(picture);
    const std::string text = WriteMetafileText(picture);

    const HC_KEY copy = HC_Create_Segment("/copy");
    ReadMetafileText(copy, text, "scene.hmf");
    // Two independent checks: the description does not go through the writer, so a fault shared by
    // writer and reader would still show here, while the text below catches differences in what a
    // save writes.
    EXPECT_EQ(describe(copy), before);
    EXPECT_EQ(WriteMetafileText(copy), text);
    const HC_KEY pieces = HC_Create_Segment("/pieces");
    readByteByByte(pieces, text, "scene.hmf");
    EXPECT_EQ(WriteMetafileText(pieces), text);
    // Exact numbers: the bounding boxes agree to the bit.
    HC_POINT a[2];
    HC_POINT b[2];
    ASSERT_EQ(HC_Compute_Circumcuboid("/picture/1", &a[0], &a[1]), 1);
    ASSERT_EQ(HC_Compute_Circumcuboid("/copy/1", &b[0], &b[1]), 1);
    // Comparing bytes rather than values also tells 0 from -0, which == takes as equal.
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);

    const fs::path path = dir / "scene.hmf";
    WriteMetafile(picture, path.string());
    // Clears the system, so the scene read next can come from nowhere but the file. The key in
    // picture is of no use after this.
    Reset();
    const HC_KEY fresh = HC_Create_Segment("/fresh");
    ReadMetafile(fresh, path.string());
    EXPECT_EQ(describe(fresh), before);
}

TEST_F(Metafile, ReadingReplacesTheContentAndAcceptsCommentsAndFreeLayout) {
    buildScene();
    const HC_KEY old = ShowContents(picture).at(0).key;
    // Covers the freedom of layout: spaces and a carriage return after the header, line breaks and
    // a tab between tokens, a plus sign, and an attribute that comes after a segment.
    ReadMetafileText(picture,
                     ";; HMF V1.0 TEXT  \r\n"
                     ";; a comment\n"
                     "   ;; an indented comment\n"
                     "(Segment\n\"a\" (Marker\n(1 2\t3)\n) ) (Line_Weight +2)\n",
                     "mem");
    EXPECT_EQ(HC_Show_Existence_By_Key(old), 0);
    // The file sets no rendering options, so those of the old scene must be gone, not merged with
    // what was read.
    EXPECT_EQ(ShowRenderingOptions(picture), "");
    EXPECT_EQ(ShowLineWeight(picture), 2.0);
    const std::vector<Entity> content = ShowContents(picture);
    // The line weight is an attribute of the picture and does not count as an item of its content.
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].name, "a");
}

// One faulty text and where its fault must be reported. Lines and columns count from 1.
struct Malformed {
    const char* text;
    int line;
    int column;
    const char* message; // a part of the message
};

// The test library finds this overload through the type's namespace and uses it to show a failing
// case as quoted, escaped text.
void PrintTo(const Malformed& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.text);
}

class MalformedFile : public Metafile, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedFile, IsRefusedWithLineAndColumnAndLoadsNothing) {
    const Malformed& c = GetParam();
    buildScene();
    const std::string before = describe(picture);
    // The list compiles because both functions have exactly the same type. The second reader
    // starts from the scene the first one must have left untouched.
    for (const auto read : {&ReadMetafileText, &readByteByByte}) {
        try {
            read(picture, c.text, "bad.hmf");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const MetafileError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.column(), c.column) << e.what();
            // The message opens with the name given to the read and the position, for example
            // "bad.hmf:2:17: ".
            EXPECT_THAT(e.what(), ::testing::StartsWith("bad.hmf:" + std::to_string(c.line) + ":" +
                                                        std::to_string(c.column) + ": "));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
        EXPECT_EQ(describe(picture), before);
    }
}

#define HEADER ";; HMF V1.0 TEXT\n"
// The column is that of the offending token: in "(Marker (0 0 0)))" the third closing bracket is
// the 17th character. Something left unclosed is reported where it opens, so the unfinished
// segment gives 2:1, not the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedFile,
    ::testing::Values(
        Malformed{"", 1, 1, "the first line must be"},
        Malformed{";; HMF V2.0 TEXT\n", 1, 1, "the first line must be"},
        Malformed{";; HMF V1.0 TEXTS\n", 1, 17, "the first line must be"},
        Malformed{HEADER "(Segment \"a\"\n  (Marker (0 0 0))\n", 2, 1, "not closed"},
        Malformed{HEADER "(Marker (0 0 0)))", 2, 17, "closes nothing"},
        Malformed{HEADER "(Teapot)", 2, 2, "unknown item \"Teapot\""},
        Malformed{HEADER "(Marker (0 0))", 2, 13, "a point needs 3 numbers"},
        Malformed{HEADER "(Marker (0 0 0 0))", 2, 16, "a point has 3 numbers"},
        Malformed{HEADER "(Marker (0 zero 0))", 2, 12, "expected a number"},
        Malformed{HEADER "(Marker (0 1e999 0))", 2, 12, "out of range"},
        Malformed{HEADER "(Marker (0 nan 0))", 2, 12, "not finite"},
        Malformed{HEADER "(Polyline (0 0 0))", 2, 1, "at least 2 points"},
        Malformed{HEADER "(Shell (points (0 0 0) (1 0 0) (0 1 0)) (faces (0 1 3)))", 2, 53,
                  "no point 3"},
        Malformed{HEADER "(Shell (points (0 0 0) (1 0 0)) (faces (0 1)))", 2, 40,
                  "at least 3 points"},
        Malformed{HEADER "(Shell (points) (faces))", 2, 9, "at least 1 point"},
        Malformed{HEADER "(Shell (points (0 0 0) (1 0 0) (0 1 0)) (faces (hole 0 1 2)))", 2, 49,
                  "a hole needs a face before it"},
        Malformed{HEADER "(Shell (points (0 0 0) (1 0 0) (0 1 0)) (faces (0 1 2) (hole 0 1)))", 2,
                  56, "a hole needs at least 3 points"},
        Malformed{HEADER "(Segment \"a\" (Visibility \"walls\"))", 2, 26,
                  "unknown visibility option \"walls\""},
        Malformed{HEADER "(Shell (point (0 0 0)) (faces))", 2, 9, "expected \"points\""},
        Malformed{HEADER "(Shell (points (0 0 0) (1 0 0) (0 1 0)) (faces (0 1 2)) "
                         "(colors (1 0 0) (0 1 0)))",
                  2, 58, "3 points but 2 colours"},
        Malformed{HEADER "(Shell (points (0 0 0) (1 0 0) (0 1 0)) (faces (0 1 2)) "
                         "(colors (1 0 0) (0 1 0) (0 0 1.5)))",
                  2, 58, "colour 2 (0, 0, 1.5) has a level outside 0 to 1"},
        Malformed{HEADER "(Shell (points (0 0 0) (1 0 0) (0 1 0)) (faces (0 1 2)) (colours))", 2,
                  58, "expected \"colors\""},
        Malformed{HEADER "(Shell (points (0 0 0)) (faces) (colors (0 0 0)) (colors (0 0 0)))", 2,
                  50, "expected ')' closing the shell"},
        Malformed{HEADER "(Segment \"a\n\\q\")", 3, 1, "unknown escape"},
        Malformed{HEADER "(Segment \"a)", 2, 10, "unterminated text"},
        Malformed{HEADER "(Segment \"a/b\")", 2, 10, "cannot hold '/'"},
        Malformed{HEADER "(Segment \"a\") (Segment \"a\")", 2, 24, "a second segment"},
        Malformed{HEADER "(Segment \"a\" (Segment \"b\")) (Segment \"b\") (Segment \"b\")", 2, 52,
                  "a second segment named \"b\""},
        Malformed{HEADER "(Segment a)", 2, 10, "expected the segment's name in quotes"},
        Malformed{HEADER "(Rendering_Options \"sparkles\")", 2, 20,
                  "unknown rendering option \"sparkles\""},
        Malformed{HEADER "(Heuristics \"culling = (\")", 2, 13, "missing ')'"},
        Malformed{HEADER "(Line_Weight -1)", 2, 14, "cannot be negative"},
        Malformed{HEADER "(Segment \"a\" (Color \"faces = (r = 2, g = 0, b = 0)\"))", 2, 21,
                  "must be from 0 to 1"},
        Malformed{HEADER "(Marker (0 0 0)) ;; late comment", 2, 18, "a comment must start"},
        Malformed{HEADER "Marker", 2, 1, "expected '('"},
        Malformed{HEADER "(Line_Weight 2", 2, 15,
                  "expected ')' after the line weight, found the end"},
        Malformed{HEADER "(Marker (0 0 1e-50))", 2, 14, "out of range"}),
    LumoTest::CaseNames<&Malformed::message>());
#undef HEADER

// What a read leaves: the picture's description, or the fault it reports.
template <class Read> std::string outcome(Read read, HC_KEY segment, const std::string& text) {
    // Turns success and failure alike into a text, so two ways of reading can be compared with a
    // single equality. The fault's message already carries its line and column.
    try {
        read(segment, text, "bad.hmf");
        return describe(segment);
    } catch (const MetafileError& e) {
        return e.what();
    }
}

// Point lists are read straight from the buffer when a point lies whole in it: a file read at
// once must give what the same file gives read a byte at a time, where every point is read
// token by token, down to each fault's message, line and column.
TEST_F(Metafile, PointListsReadAlikeWholeInTheBufferOrAByteAtATime) {
    using namespace std::string_literals;
    // The second line starts with 18 characters, so the points of each case begin at column 19. In
    // "(1 1e-50 1))" the bad number is three further on, which gives the 2:22 expected below.
    const std::string start = ";; HMF V1.0 TEXT\n(Polyline (0 0 0) ";
    const struct {
        // A std::string, since one case holds a NUL byte, at which a plain C string would end.
        std::string points;   // after the first point
        const char* expected; // a part of the outcome
    } cases[] = {
        {"(+1 -2.5e3 3E-2) (1e-38 -0 .5))", " 1,-2500,0.0299999993 9.99999935e-39,-0,0.5\n"},
        {"(1\t2\r3)(\f4 5\v6 ) (7 8 9\n)\n (1 2 3) \n;; note\n (4 5 6))",
         " 1,2,3 4,5,6 7,8,9 1,2,3 4,5,6\n"},
        {"(1 2 3.4028235e38) (1.17549435e-38 0 0))", " 1,2,3.40282347e+38 1.17549435e-38,0,0\n"},
        {"(1 1e-50 1))", "bad.hmf:2:22: the number \"1e-50\" is out of range"},
        {"(1 -3.5e38 1))", "bad.hmf:2:22: the number \"-3.5e38\" is out of range"},
        {"(1 inf 1))", "bad.hmf:2:22: the number \"inf\" is not finite"},
        {"(1 1 nan))", "bad.hmf:2:24: the number \"nan\" is not finite"},
        {"(1 ++1 1))", "bad.hmf:2:22: expected a number, found \"++1\""},
        {"(1 + 1))", "bad.hmf:2:22: expected a number, found \"+\""},
        {"(0x10 1 1))", "bad.hmf:2:20: expected a number, found \"0x10\""},
        {"(1 2,3 1))", "bad.hmf:2:22: expected a number, found \"2,3\""},
        {"(1 1))", "bad.hmf:2:23: a point needs 3 numbers, found ')'"},
        {"(1 1 1 1))", "bad.hmf:2:26: a point has 3 numbers, found \"1\" after them"},
        {"(1 1 1\"x\"))", "bad.hmf:2:25: a point has 3 numbers, found the text \"x\""},
        {"(1 1 1;; x\n))", "bad.hmf:2:25: a comment must start a line"},
        {"(1 1\x01 1))", "bad.hmf:2:23: the byte \"\\x01\" cannot start"},
        {"(1 \0 1))"s, "bad.hmf:2:22: the byte \"\\x00\" cannot start"},
        {"(1 1." + std::string(4095, '0') + " 1))", "bad.hmf:2:22: a word of more than 4096 bytes"},
        {"(1 1 1) x)", "bad.hmf:2:27: expected '(' starting a point, found \"x\""},
        {"(1 1 1e5", "bad.hmf:2:27: a point has 3 numbers, found the end of the file"},
        {"(1 1 1)", "bad.hmf:2:26: expected '(' starting a point, found the end of the file"},
    };
    for (const auto& c : cases) {
        const std::string text = start + c.points;
        const std::string whole = outcome(&ReadMetafileText, picture, text);
        // Checks one reader against the expected part; the next check then holds the other reader
        // to the whole outcome, so both are covered.
        EXPECT_THAT(whole, ::testing::HasSubstr(c.expected)) << c.points;
        EXPECT_EQ(outcome(&readByteByByte, picture, text), whole) << c.points;
    }
}

// A point list long enough to cross the end of the reader's 256 KiB buffer, moved across it
// a byte at a time, so that every part of a point, and a faulty number, is cut by a refill.
TEST_F(Metafile, PointsCutByTheEndOfTheBufferReadAsAnyOther) {
    const std::string point = " (1.5 -2.25e-3 +7)";
    const std::size_t buffer = std::size_t{256} * 1024;
    const std::string header = ";; HMF V1.0 TEXT\n";
    const std::string start = "(Polyline";
    // Leaves the extra point just short of the buffer's end. With 17 bytes of header, 9 of start
    // and 18 per point, 262118 / 18 gives 14562, less one is 14561. Those points end at byte
    // 262124, 20 bytes before the end.
    const std::size_t count = (buffer - header.size() - start.size()) / point.size() - 1;
    std::string points;
    for (std::size_t i = 0; i < count; ++i)
        points += point;
    // Each added space moves the points one byte on. The extra point is whole in the buffer at
    // shift 0, is cut by its end from shift 3 to 19, and lies beyond it from 20; after that the
    // point before it is cut in turn.
    for (std::size_t shift = 0; shift < 2 * point.size(); ++shift) {
        const std::string line = start + std::string(shift, ' ') + points;
        ReadMetafileText(picture, header + line + point + ")", "good.hmf");
        const std::vector<Entity> content = ShowContents(picture);
        ASSERT_EQ(content.size(), 1u);
        const Geometry g = ShowGeometry(content[0].key);
        // A point dropped or read twice at the refill would show in the number, even with correct
        // values in the others.
        ASSERT_EQ(g.points.size(), count + 1) << shift;
        for (const HC_POINT& p : g.points) {
            ASSERT_EQ(p.x, 1.5f) << shift;
            ASSERT_EQ(p.y, -2.25e-3f) << shift;
            ASSERT_EQ(p.z, 7.0f) << shift;
        }
        const std::string bad = " (1 1e-50 1)";
        const std::string expected = "bad.hmf:2:" + std::to_string(line.size() + 5) +
                                     ": the number \"1e-50\" is out of range";
        EXPECT_EQ(outcome(&ReadMetafileText, picture, header + line + bad + ")"), expected)
            << shift;
    }
}

// Bytes no token starts with, and words too long to be one, are refused where they are.
TEST_F(Metafile, BytesThatStartNoTokenAndEndlessWordsAreRefusedWhereTheyAre) {
    using namespace std::string_literals;
    const std::string header = ";; HMF V1.0 TEXT\n";
    const struct {
        // Built from literals with the s suffix where a NUL is inside, since that suffix keeps the
        // bytes after the NUL.
        std::string text;
        int line;
        int column;
        const char* message;
    } cases[] = {
        {header + "(Marker (0 \0 0))"s, 2, 12, "the byte \"\\x00\" cannot start"},
        {header + "\x01"s, 2, 1, "the byte \"\\x01\" cannot start"},
        {header + "(Marker\x7f (0 0 0))"s, 2, 8, "the byte \"\\x7f\" cannot start"},
        {header + "(Segment \"a\0\")"s, 2, 12, "a text cannot hold a NUL byte"},
        {header + "(Marker (" + std::string(5000, '1') + " 0 0))", 2, 10,
         "a word of more than 4096 bytes"},
    };
    // The position is that of the byte itself, even inside a text: in the segment's name the NUL
    // is at column 12, while the quote opens at 10. A word that is too long is reported at its
    // start.
    for (const auto& c : cases) {
        try {
            ReadMetafileText(picture, c.text, "bad.hmf");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const MetafileError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.column(), c.column) << e.what();
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
    }
}

// Counted from the root: the picture is at level 1, so a file read into it may nest 255.
TEST_F(Metafile, ASceneNestsAsDeepAsTheLimitBelowTheSegmentItIsReadInto) {
    // Opens the given number of segments on one line, puts a marker in the innermost and closes
    // them again, so depth is the one thing that can be wrong with the text.
    const auto nested = [](int depth) {
        std::string text = ";; HMF V1.0 TEXT\n";
        for (int i = 0; i < depth; ++i)
            text += "(Segment \"s\" ";
        return text + "(Marker (0 0 0))" + std::string(static_cast<std::size_t>(depth), ')');
    };
    ReadMetafileText(picture, nested(255), "deep");
    EXPECT_EQ(ShowContents(picture).size(), 1u);
    // Both depths fail at the same place, the opening of the 256th segment. Each opening takes 13
    // characters, so it stands at 255 * 13 + 1 = 3316.
    for (int depth : {256, 257}) {
        try {
            ReadMetafileText(picture, nested(depth), "deep");
            ADD_FAILURE() << depth << " levels accepted";
        } catch (const MetafileError& e) {
            EXPECT_THAT(e.what(), ::testing::EndsWith(
                                      "deep:2:3316: segments cannot nest deeper than 255 levels"));
        }
    }
    // The limit names the levels left below a deeper segment as well.
    const HC_KEY deeper = HC_Create_Segment("/picture/a/b");
    // Segment b is at level 3, two below the picture, so two fewer levels are left than the 255
    // above: 253. A nesting of 254 is one too many.
    try {
        ReadMetafileText(deeper, nested(254), "deep");
        ADD_FAILURE() << "254 levels below level 3 accepted";
    } catch (const MetafileError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("cannot nest deeper than 253 levels"));
    }
}

TEST_F(Metafile, DeepNestingIsRefusedNotCrashedOn) {
    std::string text = ";; HMF V1.0 TEXT\n";
    for (int i = 0; i < 100000; ++i)
        text += "(Segment \"s\" ";
    // The segments are never closed either, but what counts is that the read ends in an exception
    // and does not exhaust the stack on the way down.
    EXPECT_THROW(ReadMetafileText(picture, text, "deep"), MetafileError);
}

TEST_F(Metafile, ReadingBelowAnOpenSegmentIsRefused) {
    buildScene();
    HC_Open_Segment("/picture/1");
    // The text is a valid, empty metafile, so the refusal comes from the open segment. It is
    // therefore an invalid_argument and not a MetafileError, which would point into the file.
    EXPECT_THROW(ReadMetafileText(picture, ";; HMF V1.0 TEXT\n", "x"), std::invalid_argument);
    EXPECT_EQ(OpenDepth(), 1);
    // The segment that was open must still exist; had the load replaced the picture's content, the
    // open key would refer to something deleted.
    EXPECT_EQ(HC_Show_Existence_By_Key(*OpenSegmentKey()), 1);
}

// Whether an entity made after `mark` is alive: keys are handed out in order, so a key made now
// bounds everything a load made since.
bool anyAliveSince(HC_KEY mark) {
    const HC_KEY now = HC_Create_Segment("/now");
    // The probe is deleted at once, so the check itself adds nothing to the scene.
    HC_Delete_By_Key(now);
    // Both ends are left out: mark and now are the test's own segments, not something a load made.
    for (HC_KEY key = mark + 1; key < now; ++key)
        if (HC_Show_Existence_By_Key(key) == 1)
            return true;
    return false;
}

// The root has no owner to build the content beside: a load into it is built apart as well, and
// only a whole one replaces what the root held.
TEST_F(Metafile, ALoadIntoTheRootReplacesItsContentOnlyWhenWhole) {
    buildScene();
    const HC_KEY root = HC_Create_Segment("/");
    const std::string before = describe(root);
    // Made and deleted just for its key, the starting point for anyAliveSince. The description was
    // taken before, and the scene is the same again afterwards.
    const HC_KEY mark = HC_Create_Segment("/mark");
    HC_Delete_By_Key(mark);
    // The fault, a second segment "a", is the last item, so the load has read valid content by
    // then and has something to throw away.
    EXPECT_THROW(
        ReadMetafileText(root,
                         ";; HMF V1.0 TEXT\n(Line_Weight 3) (Segment \"a\" (Marker (1 2 3)))\n"
                         "(Segment \"b\") (Segment \"a\")\n",
                         "mem"),
        MetafileError);
    EXPECT_EQ(describe(root), before);
    EXPECT_FALSE(anyAliveSince(mark));

    const std::string good = ";; HMF V1.0 TEXT\n(Line_Weight 3) (Segment \"a\" (Marker (1 2 3)))\n";
    const HC_KEY elsewhere = HC_Create_Segment("/picture/elsewhere");
    ReadMetafileText(elsewhere, good, "mem");
    // Loading the same text into an ordinary segment gives the description to expect. It has to be
    // taken now, because the load into the root deletes the picture and this segment with it.
    const std::string expected = describe(elsewhere);
    ReadMetafileText(root, good, "mem");
    EXPECT_EQ(HC_Show_Existence_By_Key(picture), 0);
    EXPECT_EQ(describe(root), expected);
    // Content that was built apart must end up belonging to the root itself.
    EXPECT_EQ(HC_Show_Owner_By_Key(ShowContents(root).at(0).key), root);
}

// Each allocation of a load fails in turn, each time in a fresh system: the segment then holds
// either the whole file or what it held before, and nothing the failed load built stays alive.
TEST_F(Metafile, ALoadThatRunsOutOfMemoryReplacesAllOrNothing) {
    ALLOCFAIL_REQUIRE_LIBRARY_ALLOCATIONS();
    const std::string text = ";; HMF V1.0 TEXT\n(Color \"lines = red\") (Segment \"a\"\n"
                             "  (Marker (1 2 3)) (Segment \"b\" (Line_Weight 2)))\n"
                             "(Shell (points (0 0 0) (1 0 0) (0 1 0)) (faces (0 1 2)))\n";
    // A first load with no failure gives the description that a complete load must match in each
    // round below.
    ReadMetafileText(picture, text, "mem");
    const std::string loaded = describe(picture);
    // Has no upper bound: n grows until a load needs fewer than n allocations, and the round in
    // which no failure was triggered ends the loop.
    for (std::int64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        Reset();
        HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
        // The reset made the old key worthless, and buildScene opens whatever key picture holds.
        picture = HC_Create_Segment("/picture");
        buildScene();
        const std::string before = describe(picture);
        const HC_KEY mark = HC_Create_Segment("/mark");
        HC_Delete_By_Key(mark);
        bool triggered = false;
        bool failed = false;
        {
            // The scope covers the load alone, so the allocations made by describe and by the
            // checks after it cannot fail. Whether the failure was triggered is read before the
            // scope ends.
            allocfail::ScopedFailure failure(n);
            try {
                ReadMetafileText(picture, text, "mem");
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            triggered = allocfail::Triggered();
        }
        // A load may come through although an allocation failed, if it can do without it. It then
        // has to be complete, so the test goes by the result and not by the trigger.
        if (!failed) {
            EXPECT_EQ(describe(picture), loaded);
        } else {
            EXPECT_EQ(describe(picture), before);
            EXPECT_FALSE(anyAliveSince(mark));
        }
        if (!triggered) {
            EXPECT_FALSE(failed);
            break;
        }
    }
}

TEST_F(Metafile, AnUnwritablePathNamesThePathAndTheReason) {
    buildScene();
    // The parent folder is missing, so the save and the read both fail with the same system
    // reason, and the messages can be compared in full.
    const std::string path = (dir / "no-such-folder" / "scene.hmf").string();
    try {
        WriteMetafile(picture, path);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot write the metafile \"" + path + "\": No such file or directory");
    }
    try {
        ReadMetafile(picture, path);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot read the metafile \"" + path + "\": No such file or directory");
    }
}

TEST_F(Metafile, ANameOfTheLongestLengthAFolderTakesIsSaved) {
    buildScene();
    // 251 letters and the 4 of ".hmf" make 255 bytes. A temporary file named by adding to the
    // target's name would go over the limit, so the save must manage without a longer name.
    const fs::path target = dir / (std::string(251, 's') + ".hmf"); // 255 bytes
    WriteMetafile(picture, target.string());
    EXPECT_EQ(readFile(target), WriteMetafileText(picture));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path());
    // Comparing the whole list shows that the target is there and that no temporary file is left
    // beside it.
    EXPECT_EQ(files, std::vector<fs::path>{target});
}

#if !defined(_WIN32)
// Saves with a file size limit far below the scene's size, so that the write fails part way
// whoever runs the test (root included); exits 0 when the save failed with the right message.
[[noreturn]] void saveUnderFileSizeLimit(HC_KEY segment, const std::string& path) {
    // By default this signal kills the process when a file grows past its limit. Ignored, it lets
    // the write fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are 64 bytes. They hold for the whole process from here on,
    // which is why this function runs in a child and never returns.
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        WriteMetafile(segment, path);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        // The exit code tells the cases apart: 0 for a message with both the path and the reason,
        // 2 for another message, and 1 below when the save succeeded.
        std::exit(what.find(path) != std::string::npos &&
                          what.find("File too large") != std::string::npos
                      ? 0
                      : 2);
    }
    std::exit(1);
}

TEST_F(Metafile, AFailedSaveLeavesTheExistingFileAsItWasAndNoTemporaryFile) {
    buildScene();
    const fs::path target = dir / "scene.hmf";
    { std::ofstream(target) << "the old content\n"; }
    // The child works on the same folder, so what it does to the file is visible here, while its
    // size limit and its signal setting end with it. The save further down runs without them.
    EXPECT_EXIT(saveUnderFileSizeLimit(picture, target.string()), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(target), "the old content\n");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path());
    // The old file alone must remain: a temporary file from the failed save would be a second
    // entry.
    EXPECT_EQ(files, std::vector<fs::path>{target});

    // A save that works replaces the old file whole.
    WriteMetafile(picture, target.string());
    EXPECT_EQ(readFile(target), WriteMetafileText(picture));
}

// Reads a source that never ends; exits 0 when it is refused at its first line, and is killed
// by the alarm when the reader goes on reading.
[[noreturn]] void readEndlessSource(HC_KEY segment) {
    // If the read is still going after 5 seconds, the alarm's signal ends the process, which is
    // not an exit with code 0, so the test fails instead of hanging.
    alarm(5);
    try {
        // This device delivers NUL bytes without end and never a line break, so a reader that
        // looked for the end of the first line before judging it would not stop.
        ReadMetafile(segment, "/dev/zero");
    } catch (const MetafileError& e) {
        // Code 0 needs the fault at the very first character; 2 means another position, 3 another
        // kind of exception, and 1 that the source was accepted.
        std::exit(e.line() == 1 && e.column() == 1 ? 0 : 2);
    } catch (...) {
        std::exit(3);
    }
    std::exit(1);
}

TEST_F(Metafile, ASourceThatIsNoMetafileIsRefusedAtItsFirstLineNotReadToTheEnd) {
    EXPECT_EXIT(readEndlessSource(picture), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace hoops::test
