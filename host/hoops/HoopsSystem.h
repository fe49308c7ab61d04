// The C++ side of the graphics system: what the platform, the bench and the tests need to
// build, inspect, trace and store scenes. The plug-in itself uses only hc.h.
#pragma once

#include <hoops/HoopsExport.h>
#include <hoops/hc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hoops {

// The version text, e.g. "23.10 headless".
HOOPS_API std::string Version();

// Starts again from an empty system: only the root segment, nothing open, default system
// options, no trace sink, no error handler. Keys are never reused, so keys from before a reset
// name nothing afterwards. The system is meant for one thread.
HOOPS_API void Reset();

// Trace: one line per HC_ call, in the format of the bench's --trace. An empty sink stops it.
using TraceSink = std::function<void(const std::string& line)>;
HOOPS_API void SetTraceSink(TraceSink sink);

// Changes. The generation is a number that moves on with every change to what the scene holds
// (a segment or geometry made or deleted, an attribute set, a load, a reset) and never goes
// back, so a picture drawn at one generation is current while the generation is the same. A
// host that draws the scene through something the system does not hold (a viewer's camera)
// counts a change of that with NoteChange. These three may be called from any thread, also
// while another thread works on the scene.
HOOPS_API std::uint64_t Generation();
HOOPS_API void NoteChange();
// Waits until the generation differs from `seen` or the timeout has passed; returns it then.
HOOPS_API std::uint64_t WaitForGeneration(std::uint64_t seen, std::chrono::milliseconds timeout);

// Revisions of a segment, for a host that keeps what it built from the scene (a renderer's
// buffers) and must know when that is out of date. Each is a stamp from one count that only
// goes up, also across Reset(), so that a segment's key and a stamp never name an old state:
// - attributes: the last change to what the segment itself sets (options, colours,
//   visibility, line weight), or to all of it by a load into the segment;
// - content: the last change to the segment's own list of geometry and subsegments (one made
//   or deleted, or a load);
// - subtree: the latest change of either kind to the segment or anything below it.
// What a segment draws is unchanged while its content revision and the attribute revisions of
// it and of every segment it inherits from stay the same; nothing below a segment has changed
// while its subtree revision stays the same. Throws std::invalid_argument for a key that names
// no segment.
struct Revisions {
    std::uint64_t attributes = 0;
    std::uint64_t content = 0;
    std::uint64_t subtree = 0;
};
HOOPS_API Revisions SegmentRevisions(HC_KEY segment);

// Errors and warnings. Every report goes to the handler (if any) and, unless the system
// options switch it off, to the error display. A handler may throw; the exception leaves
// the HC_ call.
struct Report {
    enum class Severity { Warning, Error, Fatal };
    Severity severity;
    std::string function; // e.g. "HC_Set_Rendering_Options"
    std::string message;
};
using ErrorHandler = std::function<void(const Report&)>;
HOOPS_API void SetErrorHandler(ErrorHandler handler);
// The display's own line for a report, as written to stderr.
HOOPS_API std::string FormatReport(const Report& report);
// Where the error display writes its lines (each ends with a line feed): standard error,
// unless a sink is set, as a host sets one to show them through its own error stream. An
// empty sink restores standard error. The sink must not throw.
using DisplaySink = std::function<void(const std::string& line)>;
HOOPS_API void SetErrorDisplay(DisplaySink sink);

// Inspection. The Show functions below answer what the segment itself holds, in the canonical
// form of FormatOptions, and throw std::invalid_argument for a key that names no segment.
HOOPS_API HC_KEY RootKey(); // the segment "/"
HOOPS_API int OpenDepth();
HOOPS_API std::optional<HC_KEY> OpenSegmentKey(); // the innermost open segment
HOOPS_API std::string ShowRenderingOptions(HC_KEY segment);
HOOPS_API std::string ShowHeuristics(HC_KEY segment);
HOOPS_API std::string ShowDriverOptions(HC_KEY segment);
HOOPS_API std::optional<double> ShowLineWeight(HC_KEY segment);
HOOPS_API std::string ShowVisibility(HC_KEY segment);
HOOPS_API std::string ShowSystemOptions();

// The kinds of option text, each checked against its own table of names.
enum class OptionTable { Rendering, Heuristics, Driver, System, Color, Visibility };
// The names the kind's table accepts at its top level, in the table's order.
HOOPS_API std::vector<std::string> AcceptedOptionNames(OptionTable table);

// Colours, as HC_Set_Color sets them: levels from 0 to 1. The transmission is how much of
// what lies behind shows through (0 opaque, 1 clear); a named colour is opaque.
struct Rgb {
    float r = 0, g = 0, b = 0;
    float transmission = 0;
};
// A colour by its name (any case): black, white, gray or grey, light gray, dark gray, red,
// green, blue, yellow, cyan, magenta, orange, brown, pink, purple, navy, olive, teal, tan.
HOOPS_API std::optional<Rgb> NamedColor(std::string_view name);
HOOPS_API std::string ShowColor(HC_KEY segment);
// The colour the segment itself sets for "faces", "lines", "markers" or "edges"; none when it
// sets none
// (a subsegment then inherits its owner's).
HOOPS_API std::optional<Rgb> SegmentColor(HC_KEY segment, std::string_view geometry);

// The bounding cuboid of the segment's geometry and subsegments, as HC_Compute_Circumcuboid
// computes it but without a trace line: min then max; none when there is no geometry.
HOOPS_API std::optional<std::pair<HC_POINT, HC_POINT>> ShowBounds(HC_KEY segment);

struct Entity {
    enum class Type { Segment, Polyline, Marker, Shell };
    HC_KEY key;
    Type type;
    std::string name; // segments only
};
// The direct content of a segment, in insertion order. Throws std::invalid_argument for a key
// that names no segment.
HOOPS_API std::vector<Entity> ShowContents(HC_KEY segment);

// The points (and, for shells, the face list in the form HC_Insert_Shell takes) of a polyline,
// marker or shell. Throws std::invalid_argument for a key that names no geometry.
struct Geometry {
    Entity::Type type;
    std::vector<HC_POINT> points;
    std::vector<int> faces;
};
HOOPS_API Geometry ShowGeometry(HC_KEY key);
// The same where the system holds it, without a copy, for a reader that walks large scenes:
// valid until the next change to the scene.
struct GeometryView {
    Entity::Type type;
    std::span<const HC_POINT> points;
    std::span<const int> faces;
};
HOOPS_API GeometryView ViewGeometry(HC_KEY key);

// HC_Insert_Shell for a host that has read and checked a shell itself, into vectors: the host
// vouches for every check HC_Insert_Shell makes (finite points; a face list of faces of 3 or
// more corners, holes only after a face, every index a point), and the system keeps the vectors
// themselves, neither copied nor checked again (but in builds with assertions, where it checks
// them as HC_Insert_Shell does). The trace line, error reports and scene are HC_Insert_Shell's.
// Throws std::invalid_argument for more points or face list numbers than an int counts.
HOOPS_API HC_KEY InsertCheckedShell(std::vector<HC_POINT> points, std::vector<int> faces);

// Files. WriteFileReplacing makes bytes the whole content of the file at path (a UTF-8 name),
// by the rules every save of the graphics system follows:
// - a symbolic link is followed, and the file it points to is replaced;
// - an existing file keeps its mode, and its owner and group where the process may set them;
// - an existing file that the process could not open for writing is refused;
// - a target that is no regular file (a FIFO, a terminal, /dev/stdout) is written directly;
// - otherwise the bytes go to a new file in the target's folder, flushed to the disk, which
//   then replaces the target in one step, and the folder is flushed: the target is the whole
//   old file or the whole new one, also after the process is killed or the power fails;
// - where the folder is not writable (or, with the sticky bit, lets only the file's owner
//   replace it) but the existing file is, the file is rewritten in place at the end of the
//   save: the one case that is not atomic.
// A failure throws std::runtime_error "cannot write the <kind> \"<path>\": <reason>" (kind
// says what the file holds, e.g. "metafile" or "picture") and leaves an existing file as it
// was, but for a failure during an in-place rewrite.
HOOPS_API void WriteFileReplacing(const std::string& path, std::string_view bytes,
                                  std::string_view kind);

// Metafiles (the text format of the bench's documentation). Errors name the source, line and
// column (1-based, in bytes): "<source>:<line>:<column>: <what>".
class HOOPS_API MetafileError : public std::runtime_error {
public:
    MetafileError(const std::string& source, int line, int column, const std::string& what);
    int line() const;
    int column() const;

private:
    int m_line;
    int m_column;
};
// A read or save that its progress hook stopped. The segment or the target file is as it was.
class HOOPS_API MetafileInterrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Progress of ReadMetafile and WriteMetafile, for a progress display and for stopping long work.
struct MetafileProgress {
    enum class Work { Reading, Saving };
    enum class Stage { Started, Working, Finished };
    Work work;
    Stage stage;
    const std::string& path;
    std::uint64_t done;                 // bytes read or written so far
    std::optional<std::uint64_t> total; // where known: the size of the file being read
};
// Called once when a read or save starts, every few megabytes while it runs, and once when it
// ends, successfully or not. Answering false at Started or Working stops the work with
// MetafileInterrupted; the answer to Finished is ignored. The hook may also throw: the exception
// leaves the read or save, which again changes nothing. The hook is one for the process, kept
// across Reset(); an empty hook removes it. It runs on the thread that reads or saves.
using MetafileProgressHook = std::function<bool(const MetafileProgress&)>;
HOOPS_API void SetMetafileProgressHook(MetafileProgressHook hook);

// The content of the segment as metafile text.
HOOPS_API std::string WriteMetafileText(HC_KEY segment);
// Saves the content of the segment as a metafile at path by the rules of WriteFileReplacing;
// errors read "cannot write the metafile \"<path>\": <reason>".
HOOPS_API void WriteMetafile(HC_KEY segment, const std::string& path);
// Replaces the content of the segment with the text's; a malformed text throws MetafileError
// and changes nothing.
HOOPS_API void ReadMetafileText(HC_KEY segment, const std::string& text,
                                const std::string& sourceName);
HOOPS_API void ReadMetafile(HC_KEY segment, const std::string& path);
// As ReadMetafileText, with the text read a piece at a time: read(buffer, size) puts at most
// size bytes into the buffer and returns how many, 0 at the end; it may throw, which stops the
// read and changes nothing.
using MetafileReadFunction = std::function<std::size_t(char* buffer, std::size_t size)>;
HOOPS_API void ReadMetafileStream(HC_KEY segment, const MetafileReadFunction& read,
                                  const std::string& sourceName);

} // namespace hoops
