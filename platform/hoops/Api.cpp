// The HC_ functions. Each traces itself, checks everything before it changes anything, and
// turns a refusal into an error report; the call then returns normally (unless the error
// handler throws).
#include <hoops/hc.h>

#include "Answers.h"
#include "Changes.h"
#include "OptionRules.h"
#include "Refusal.h"
#include "Reporting.h"
#include "System.h"
#include "TextForms.h"
#include "Trace.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

namespace hoops::detail {

namespace {

// Runs the body of an HC_ function and turns a Refusal into an Error report and a failed
// allocation into a Fatal one. Other exceptions pass through, as does one the error handler throws
// out of SendReport. Callers set their result to a failure value such as -1 before the call and
// finish the trace after it, so a refused call still returns a defined value and a complete trace
// line.
template <class Body> void Guarded(const char* function, Body&& body) {
    try {
        body();
    } catch (const Refusal& refusal) {
        SendReport(Report::Severity::Error, function, refusal.what());
    } catch (const std::bad_alloc&) {
        SendReport(Report::Severity::Fatal, function, "out of memory");
    }
}

// Hands the pointer back so that the check can stand inside an expression. It has to run before
// the text becomes a std::string, which may not be built from null.
const char* RequireText(const char* text, const char* what) {
    if (!text) {
        throw Refusal(std::string("the ") + what + " is a null pointer");
    }
    return text;
}

// The buffer's size cannot be checked here, only that there is one.
template <class T> T* RequireBuffer(T* buffer, const char* what) {
    if (!buffer) {
        throw Refusal(std::string("the ") + what + " is a null pointer");
    }
    return buffer;
}

// Shared by the HC_Set_ functions that take option text; the member pointer picks the list of the
// open segment to change. Null text, no open segment and text that does not parse are refused in
// that order, all before the held list is touched.
void SetOptions(OptionKind kind, std::vector<Option> Attributes::*member, const char* list) {
    const std::string text = RequireText(list, "option text");
    const HC_KEY key = OpenSegmentOrRefuse();
    SegmentNode& segment = TheSystem().scene.Segment(key);
    std::vector<Option> options;
    try {
        options = ParseChecked(kind, text);
    } catch (const OptionTextError& e) {
        // Guarded reports a Refusal, so the parser's error is turned into one here, with the text
        // quoted for the reader of the report.
        throw Refusal(std::string(e.what()) + " in " + ShortLiteral(text));
    }
    // Merge into a copy: the held options change only once the whole set has merged.
    std::vector<Option> merged = segment.attributes.*member;
    MergeOptions(kind, merged, options);
    (segment.attributes.*member).swap(merged);
    // Both notices come after the swap, so that whoever reacts to them finds the new options in
    // place. SceneChanged goes last because it wakes threads waiting for the generation to move.
    TheSystem().scene.AttributesChanged(key);
    SceneChanged();
}

// Refuses NaN and both infinities in any coordinate. The index serves the message only; the point
// comes back unchanged.
HC_POINT CheckedPoint(const HC_POINT& p, int index) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        throw Refusal("point " + std::to_string(index) + " " + FormatPoint(p) + " is not finite");
    }
    return p;
}

// A null array is refused even for a count of 0. A negative count would pass without a look at any
// point, so callers test the count first.
void CheckPoints(int count, const HC_POINT* points) {
    RequireBuffer(points, "point array");
    for (int i = 0; i < count; ++i) {
        CheckedPoint(points[i], i);
    }
}

// The check comes before the copy, so a null array never reaches the vector's range constructor.
// The count must not be negative.
std::vector<HC_POINT> CheckedPoints(int count, const HC_POINT* points) {
    CheckPoints(count, points);
    return {points, points + count};
}

// Each face: its point count (3 or more), then that many indices of existing points; a negative
// count -n after a face starts a hole of n corners in it.
void CheckFaces(int pointCount, int length, const int* faceList) {
    if (length < 0) {
        throw Refusal("the face list length " + std::to_string(length) + " is negative");
    }
    // A shell without faces is allowed, and its face list may then be null, which is why this
    // comes before the pointer check.
    if (length == 0) {
        return;
    }
    RequireBuffer(faceList, "face list");
    // Here i always stands on a count, never on an index. With the list 4 0 1 2 3 -3 4 5 6 (length
    // 9) the face at 0 has 4 corners, so i moves to 5; the hole there has 3 and moves i to 9,
    // which ends the loop.
    for (int i = 0; i < length;) {
        const int count = faceList[i];
        const bool hole = count < 0;
        // Only the very first entry needs this test: any later hole has a face before it, perhaps
        // with other holes between them.
        if (hole && i == 0) {
            throw Refusal("the face list starts with a hole (count " + std::to_string(count) +
                          "); a hole follows the face it is in");
        }
        // -INT_MIN does not exist: such a count is as short of corners as any.
        const int n = hole ? (count < -length ? length : -count) : count;
        // Catches a count of 0 as well as 1, 2, -1 and -2. Past this point n is at least 3, so the
        // loop always moves forward.
        if (n < 3) {
            throw Refusal(std::string("the ") + (hole ? "hole" : "face") + " at position " +
                          std::to_string(i) + " of the face list has " + std::to_string(n) +
                          " points; a " + (hole ? "hole" : "face") + " needs at least 3");
        }
        // Compares with what is left after the count instead of adding i and n, which could
        // overflow for a huge count. A hole count below -length arrives here as length and is
        // refused too: in a list of 9, a count of -20 at position 5 gives n = 9, more than the 3
        // entries left.
        if (n > length - i - 1) {
            throw Refusal("the face at position " + std::to_string(i) +
                          " of the face list runs past its end");
        }
        // The test above keeps j inside the list. Indices start at 0, so a shell of 8 points takes
        // 0 to 7; a point may be named more than once.
        for (int j = i + 1; j <= i + n; ++j) {
            const int index = faceList[j];
            if (index < 0 || index >= pointCount) {
                throw Refusal("the face list names point " + std::to_string(index) +
                              " at position " + std::to_string(j) + "; the shell has " +
                              std::to_string(pointCount) + " points");
            }
        }
        // Steps over the count itself and its n indices.
        i += n + 1;
    }
}

// Takes the node by value and moves it into the scene under the innermost open segment. Callers
// check their geometry first, so a bad point is reported before a missing open segment.
HC_KEY InsertGeometry(GeometryNode node) {
    const HC_KEY owner = OpenSegmentOrRefuse();
    return TheSystem().scene.AddGeometry(owner, std::move(node));
}

// Whether a shell's points and face list are checked again where the host vouches for them:
// only in builds with assertions, where a host's check that falls short shows up as a refusal.
#ifdef NDEBUG
constexpr bool kRecheckVouchedShells = false;
#else
constexpr bool kRecheckVouchedShells = true;
#endif

// The body of HC_Insert_Shell, with the trace line begun: the points and face list are checked
// where they are (unless the host vouches for them) and then taken, as copies or moved in.
template <class TakePoints, class TakeFaces>
HC_KEY InsertShellChecked(TraceCall& trace, int pointCount, const HC_POINT* points,
                          int faceListLength, const int* faceList, bool vouched,
                          TakePoints takePoints, TakeFaces takeFaces) {
    // Has to come before the body runs, since takePoints and takeFaces may move the arrays away.
    // It also puts the arguments of a refused call in the trace.
    trace.Integer(pointCount)
        .Points(pointCount, points)
        .Integer(faceListLength)
        .Integers(faceListLength, faceList);
    HC_KEY key = -1;
    Guarded("HC_Insert_Shell", [&] {
        // Tested even for vouched shells, as it costs nothing next to a walk over the points.
        if (pointCount < 1) {
            throw Refusal("a shell needs at least 1 point, not " + std::to_string(pointCount));
        }
        // Both checks read the caller's arrays in place, so nothing is copied for a shell that is
        // refused.
        if (!vouched || kRecheckVouchedShells) {
            CheckPoints(pointCount, points);
            CheckFaces(pointCount, faceListLength, faceList);
        }
        GeometryNode node;
        node.type = hoops::Entity::Type::Shell;
        // Called only now that the counts have been tested: the copying version builds a range
        // from pointCount, which must not be negative.
        node.points = takePoints();
        node.faces = takeFaces();
        key = InsertGeometry(std::move(node));
    });
    // The key is still -1 here if the shell was refused.
    trace.OutInteger(0, key);
    trace.Finish();
    return key;
}

// Brings an item name to the form used in kDeviceItems: lower case, with one space between words.
// A run of blanks is only remembered and is written when the next character arrives, so leading
// and trailing blanks vanish: "  Driver \t Type " becomes "driver type".
std::string NormalisedItem(std::string_view item) {
    std::string out;
    bool blank = false;
    for (char c : item) {
        if (c == ' ' || c == '\t') {
            // Blanks before the first word are not remembered, as out is still empty.
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out += ' ';
        }
        blank = false;
        out += LowerAscii(c);
    }
    return out;
}

// Both views point at string literals, which live as long as the program. An item has to be
// written as NormalisedItem would give it, or no request can match it.
struct DeviceItem {
    std::string_view item;
    std::string_view answer;
};

// The headless driver draws nowhere; its answers say so.
constexpr DeviceItem kDeviceItems[] = {
    {"alive", "yes"},
    {"exists", "yes"},
    {"driver config", "default"},
    {"driver config id", "0"},
    {"driver config version", "1.0"},
    {"driver type", "headless"},
    {"driver version", "23.10"},
    {"display", "none"},
    {"display type", "offscreen"},
};

} // namespace

} // namespace hoops::detail

using namespace hoops::detail;
using hoops::Report;

extern "C" {

void HC_Open_Segment_By_Key(HC_KEY key) {
    TraceCall trace("HC_Open_Segment_By_Key", 0);
    trace.Integer(key);
    Guarded("HC_Open_Segment_By_Key", [&] {
        System& system = TheSystem();
        // The segment found is not used; the lookup stands before the push so that a key it
        // refuses never gets onto the open stack.
        system.scene.Segment(key);
        system.open.push_back(key);
    });
    trace.Finish();
}

HC_KEY HC_Open_Segment(const char* name) {
    TraceCall trace("HC_Open_Segment", 1);
    trace.Text(name);
    HC_KEY key = -1;
    Guarded("HC_Open_Segment", [&] {
        System& system = TheSystem();
        // Makes room before ResolveSegment may create the segment. The push_back below then cannot
        // run out of memory and leave a new segment that was never opened.
        system.open.reserve(system.open.size() + 1);
        key = ResolveSegment(RequireText(name, "segment name"), true);
        system.open.push_back(key);
    });
    trace.OutInteger(0, key);
    trace.Finish();
    return key;
}

// Resolves the name just as HC_Open_Segment does but leaves the open stack alone, so there is
// nothing to close afterwards.
HC_KEY HC_Create_Segment(const char* name) {
    TraceCall trace("HC_Create_Segment", 1);
    trace.Text(name);
    HC_KEY key = -1;
    Guarded("HC_Create_Segment",
            [&] { key = ResolveSegment(RequireText(name, "segment name"), true); });
    trace.OutInteger(0, key);
    trace.Finish();
    return key;
}

void HC_Close_Segment(void) {
    TraceCall trace("HC_Close_Segment", 0);
    Guarded("HC_Close_Segment", [&] {
        System& system = TheSystem();
        // Popping an empty vector is undefined behaviour, so one close too many has to be refused
        // first.
        if (system.open.empty()) {
            throw Refusal("no segment is open");
        }
        system.open.pop_back();
    });
    trace.Finish();
}

void HC_Delete_By_Key(HC_KEY key) {
    TraceCall trace("HC_Delete_By_Key", 0);
    trace.Integer(key);
    Guarded("HC_Delete_By_Key", [&] {
        System& system = TheSystem();
        if (!system.scene.Exists(key)) {
            throw Refusal("no entity has key " + std::to_string(key));
        }
        // The open stack holds plain keys, so removing an open segment, or one that contains it,
        // would leave a key there that names nothing. Every level is tested, since segments opened
        // by key need not lie within one another.
        for (HC_KEY open : system.open) {
            if (system.scene.IsWithin(open, key)) {
                throw Refusal("key " + std::to_string(key) +
                              (open == key ? " names an open segment"
                                           : " names a segment that holds the open segment " +
                                                 std::to_string(open)));
            }
        }
        system.scene.Remove(key);
    });
    trace.Finish();
}

// Needs no Guarded: a key that names nothing is an ordinary question here, answered with 0 and no
// report.
int HC_Show_Existence_By_Key(HC_KEY key) {
    TraceCall trace("HC_Show_Existence_By_Key", 1);
    trace.Integer(key);
    const int exists = TheSystem().scene.Exists(key) ? 1 : 0;
    trace.OutInteger(0, exists);
    trace.Finish();
    return exists;
}

// Returns -1 after a refusal. Existence is tested first so that the report can name the key.
HC_KEY HC_Show_Owner_By_Key(HC_KEY key) {
    TraceCall trace("HC_Show_Owner_By_Key", 1);
    trace.Integer(key);
    HC_KEY owner = -1;
    Guarded("HC_Show_Owner_By_Key", [&] {
        const Scene& scene = TheSystem().scene;
        if (!scene.Exists(key)) {
            throw Refusal("no entity has key " + std::to_string(key));
        }
        owner = scene.OwnerOf(key);
    });
    trace.OutInteger(0, owner);
    trace.Finish();
    return owner;
}

// The option functions from here to HC_Set_Visibility differ only in the rule set they parse by
// and the attribute list they merge into; SetOptions does the rest.
void HC_Set_Rendering_Options(const char* list) {
    TraceCall trace("HC_Set_Rendering_Options", 0);
    trace.Text(list);
    Guarded("HC_Set_Rendering_Options",
            [&] { SetOptions(OptionKind::Rendering, &Attributes::rendering, list); });
    trace.Finish();
}

void HC_Set_Heuristics(const char* list) {
    TraceCall trace("HC_Set_Heuristics", 0);
    trace.Text(list);
    Guarded("HC_Set_Heuristics",
            [&] { SetOptions(OptionKind::Heuristics, &Attributes::heuristics, list); });
    trace.Finish();
}

void HC_Set_Driver_Options(const char* list) {
    TraceCall trace("HC_Set_Driver_Options", 0);
    trace.Text(list);
    Guarded("HC_Set_Driver_Options",
            [&] { SetOptions(OptionKind::Driver, &Attributes::driver, list); });
    trace.Finish();
}

void HC_Set_Color(const char* list) {
    TraceCall trace("HC_Set_Color", 0);
    trace.Text(list);
    Guarded("HC_Set_Color", [&] { SetOptions(OptionKind::Color, &Attributes::color, list); });
    trace.Finish();
}

void HC_Set_Visibility(const char* list) {
    TraceCall trace("HC_Set_Visibility", 0);
    trace.Text(list);
    Guarded("HC_Set_Visibility",
            [&] { SetOptions(OptionKind::Visibility, &Attributes::visibility, list); });
    trace.Finish();
}

void HC_Set_Line_Weight(double weight) {
    TraceCall trace("HC_Set_Line_Weight", 0);
    trace.Real(weight);
    Guarded("HC_Set_Line_Weight", [&] {
        const HC_KEY key = OpenSegmentOrRefuse();
        SegmentNode& segment = TheSystem().scene.Segment(key);
        // The isfinite test is needed for NaN, which would pass weight < 0. A weight of 0 is
        // accepted.
        if (!std::isfinite(weight) || weight < 0) {
            throw Refusal("the line weight must be a finite number of 0 or more, not " +
                          ShortestNumber(weight));
        }
        segment.attributes.lineWeight = weight;
        TheSystem().scene.AttributesChanged(key);
        SceneChanged();
    });
    trace.Finish();
}

HC_KEY HC_Insert_Polyline(int count, const HC_POINT* points) {
    TraceCall trace("HC_Insert_Polyline", 1);
    trace.Integer(count).Points(count, points);
    HC_KEY key = -1;
    Guarded("HC_Insert_Polyline", [&] {
        // Also keeps a zero or negative count away from CheckedPoints, which relies on it.
        if (count < 2) {
            throw Refusal("a polyline needs at least 2 points, not " + std::to_string(count));
        }
        GeometryNode node;
        node.type = hoops::Entity::Type::Polyline;
        node.points = CheckedPoints(count, points);
        key = InsertGeometry(std::move(node));
    });
    trace.OutInteger(0, key);
    trace.Finish();
    return key;
}

HC_KEY HC_Insert_Marker(double x, double y, double z) {
    TraceCall trace("HC_Insert_Marker", 1);
    trace.Real(x).Real(y).Real(z);
    HC_KEY key = -1;
    Guarded("HC_Insert_Marker", [&] {
        GeometryNode node;
        node.type = hoops::Entity::Type::Marker;
        const HC_POINT p{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        // The check sees the coordinates after narrowing to float. A finite double such as 1e300
        // lies beyond float's range and becomes infinity with IEEE arithmetic, so it is refused
        // here.
        node.points.push_back(CheckedPoint(p, 0));
        key = InsertGeometry(std::move(node));
    });
    trace.OutInteger(0, key);
    trace.Finish();
    return key;
}

// Copies the caller's arrays, which stay the caller's. The two lambdas run only once
// InsertShellChecked has accepted the counts and contents.
HC_KEY HC_Insert_Shell(int pointCount, const HC_POINT* points, int faceListLength,
                       const int* faceList) {
    TraceCall trace("HC_Insert_Shell", 1);
    return InsertShellChecked(
        trace, pointCount, points, faceListLength, faceList, false,
        [&] { return std::vector<HC_POINT>(points, points + pointCount); },
        [&] {
            // An empty face list may come with a null pointer, so no range is built from it.
            return faceListLength <= 0 ? std::vector<int>{}
                                       : std::vector<int>(faceList, faceList + faceListLength);
        });
}

// Returns 1 with both corners written, or 0 with them untouched. A 0 covers two cases: a refusal,
// which is reported, and a segment without bounds, which is not.
int HC_Compute_Circumcuboid(const char* segment, HC_POINT* min, HC_POINT* max) {
    TraceCall trace("HC_Compute_Circumcuboid", 2);
    trace.Text(segment);
    int found = 0;
    Guarded("HC_Compute_Circumcuboid", [&] {
        // Passing false, unlike the opening and creating calls, keeps a mere question from adding
        // a segment.
        const HC_KEY key = ResolveSegment(RequireText(segment, "segment name"), false);
        RequireBuffer(min, "min point");
        RequireBuffer(max, "max point");
        if (const std::optional<Box>& box = TheSystem().scene.Bounds(key)) {
            *min = box->min;
            *max = box->max;
            trace.OutPoint(0, *min);
            trace.OutPoint(1, *max);
            found = 1;
        }
    });
    trace.Finish();
    return found;
}

void HC_Show_Driver_Options(char* options) {
    TraceCall trace("HC_Show_Driver_Options", 1);
    Guarded("HC_Show_Driver_Options", [&] {
        // Cleared before the open segment is looked up, so a refusal for want of one leaves an
        // empty text and not whatever the buffer held.
        ClearAnswer(RequireBuffer(options, "answer buffer"), trace, 0);
        const SegmentNode& segment = TheSystem().scene.Segment(OpenSegmentOrRefuse());
        WriteAnswer("HC_Show_Driver_Options", options,
                    hoops::FormatOptions(segment.attributes.driver), trace, 0);
    });
    trace.Finish();
}

void HC_Show_Device_Info(const char* driver, const char* item, char* data) {
    TraceCall trace("HC_Show_Device_Info", 1);
    trace.Text(driver).Text(item);
    Guarded("HC_Show_Device_Info", [&] {
        ClearAnswer(RequireBuffer(data, "answer buffer"), trace, 0);
        const std::string name = RequireText(driver, "driver name");
        const std::string wanted = NormalisedItem(RequireText(item, "item name"));
        // A "." stands for the open segment, so one must be open; any other name must resolve to
        // an existing segment. Either result is dropped, because the answers are the same for
        // every driver.
        if (name == ".") {
            OpenSegmentOrRefuse();
        } else {
            ResolveSegment(name, false);
        }
        for (const DeviceItem& known : kDeviceItems) {
            if (known.item == wanted) {
                WriteAnswer("HC_Show_Device_Info", data, known.answer, trace, 0);
                // Leaves only the lambda, so the trace is still finished below.
                return;
            }
        }
        // Quotes the item as the caller wrote it, not in its normalised form.
        throw Refusal("unknown device information item " + ShortLiteral(item));
    });
    trace.Finish();
}

void HC_Show_System_Options(char* list) {
    TraceCall trace("HC_Show_System_Options", 1);
    Guarded("HC_Show_System_Options", [&] {
        ClearAnswer(RequireBuffer(list, "answer buffer"), trace, 0);
        // System options belong to no segment, so none has to be open.
        WriteAnswer("HC_Show_System_Options", list, hoops::FormatOptions(TheSystem().systemOptions),
                    trace, 0);
    });
    trace.Finish();
}

void HC_Define_System_Options(const char* list) {
    TraceCall trace("HC_Define_System_Options", 0);
    trace.Text(list);
    Guarded("HC_Define_System_Options", [&] {
        const std::string text = RequireText(list, "option text");
        std::vector<hoops::Option> options;
        try {
            options = ParseChecked(OptionKind::System, text);
        } catch (const OptionTextError& e) {
            throw Refusal(std::string(e.what()) + " in " + ShortLiteral(text));
        }
        System& system = TheSystem();
        // Merged in a copy and swapped in at the end, so a failure part way leaves the options as
        // they were. No scene change is noted, unlike in SetOptions.
        std::vector<hoops::Option> merged = system.systemOptions;
        MergeOptions(OptionKind::System, merged, options);
        system.systemOptions.swap(merged);
    });
    trace.Finish();
}

} // extern "C"

namespace hoops {

// Takes the vectors by value so that a caller can move a large shell in without a copy. A size
// beyond int is thrown as std::invalid_argument before the trace begins, not sent as a report;
// other refusals go through Guarded and give -1.
HC_KEY InsertCheckedShell(std::vector<HC_POINT> points, std::vector<int> faces) {
    constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (points.size() > kLargest || faces.size() > kLargest) {
        throw std::invalid_argument("a shell of " + std::to_string(points.size()) +
                                    " points and a face list of " + std::to_string(faces.size()) +
                                    " numbers is more than HC_Insert_Shell takes");
    }
    TraceCall trace("HC_Insert_Shell", 1);
    // The data pointers stay good for the trace and any recheck because the lambdas move the
    // vectors out only afterwards.
    return InsertShellChecked(
        trace, static_cast<int>(points.size()), points.data(), static_cast<int>(faces.size()),
        faces.data(), true, [&] { return std::move(points); }, [&] { return std::move(faces); });
}

} // namespace hoops
