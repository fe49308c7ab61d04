// The bench's command line: what to run, which plug-ins to load, how to start the session, and
// Python's own interpreter options (so that sys.executable can start children as python3
// would).
#pragma once

#include "LiveServing.h"
#include "PictureOptions.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace LumoScript {

enum class ViewKind { Hoops, Plain, None };

// "hoops", "plain" or "none"; nothing for any other text.
std::optional<ViewKind> ParseViewKind(std::string_view text);
const char* ViewKindName(ViewKind kind);

// Python's interpreter options, with Python's meaning; a count where Python counts repeats
// (-vv, -OO, -bb). Zero is "not given", so the matching environment variable still applies.
struct PythonFlags {
    int dontWriteBytecode = 0;            // -B
    int ignoreEnvironment = 0;            // -E
    int isolated = 0;                     // -I
    int noUserSite = 0;                   // -s
    int noSite = 0;                       // -S
    int unbuffered = 0;                   // -u
    int optimize = 0;                     // -O, -OO
    int quiet = 0;                        // -q
    int verbose = 0;                      // -v
    int inspect = 0;                      // -i
    int bytesWarning = 0;                 // -b, -bb
    int parserDebug = 0;                  // -d
    int safePath = 0;                     // -P
    std::vector<std::string> warnOptions; // -W arg, in order
    std::vector<std::string> xOptions;    // -X opt, in order
};

// SCRIPT "-": the script is standard input, read whole, as python3 - reads it.
inline constexpr std::string_view kStandardInputScript = "-";

struct BenchOptions {
    std::optional<std::string> code;   // -c CODE
    std::optional<std::string> module; // -m MODULE
    std::optional<std::string> script; // SCRIPT ("-": standard input, as python3 reads it)
    std::vector<std::string> scriptArgs;
    std::vector<std::string> plugins; // --plugin, in the order given
    std::optional<std::string> scene;
    std::optional<ViewKind> view; // nothing: the parent bench's, or the HOOPS view
    std::optional<std::string> trace;
    PictureOptions picture; // --snapshot, --size
    ServeOptions serve;     // --serve, --serve-token-file
    bool listPlugins = false;
    bool help = false;
    bool version = false;
    bool pythonVersion = false; // -V: Python's version line, as python3 -V prints it
    PythonFlags python;

    // sys.argv as Python sees it: the script (or "-c", "-m", or "") and its arguments.
    std::vector<std::string> ScriptArgv() const;
};

// A command line the bench cannot run; the message says what was wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options come first, in any order; short options cluster as Python's do (-BEc CODE). The
// first argument that is not an option is the script, and it and everything after it (or
// everything after "-c CODE", "-m MODULE" or "--") belong to the script.
BenchOptions ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

} // namespace LumoScript
