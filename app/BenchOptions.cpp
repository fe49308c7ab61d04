/*
 * Turns the bench's argument list into a BenchOptions, and gives the usage text and the sys.argv
 * that go with it. ParseCommandLine hands the list to a CommandLineParser, which walks it once
 * from left to right, looks options up in two constant tables and lets the row it finds write into
 * the options being built. The walk ends at a script, at -c or -m with its value, or at "--"; what
 * is left belongs to the script. A line that cannot be parsed ends in a UsageError, so the caller
 * gets complete options or none.
 */
#include "BenchOptions.h"

#include <algorithm>
#include <array>

namespace LumoScript {

// Compares the whole text and its case, so "Hoops" gives nothing. ViewKindName is the way back; a
// new kind needs a branch in both and a mention in the message that --view throws.
std::optional<ViewKind> ParseViewKind(std::string_view text) {
    if (text == "hoops") {
        return ViewKind::Hoops;
    }
    if (text == "plain") {
        return ViewKind::Plain;
    }
    if (text == "none") {
        return ViewKind::None;
    }
    return std::nullopt;
}

const char* ViewKindName(ViewKind kind) {
    switch (kind) {
    case ViewKind::Hoops:
        return "hoops";
    case ViewKind::Plain:
        return "plain";
    case ViewKind::None:
        return "none";
    }
    return "hoops";
}

// After ParseCommandLine at most one of code, module and script is set, because each of them ends
// the walk. The text of -c is not part of the result: -c CODE a b gives {"-c", "a", "b"}.
std::vector<std::string> BenchOptions::ScriptArgv() const {
    std::vector<std::string> argv;
    if (code) {
        argv.push_back("-c");
    } else if (module) {
        argv.push_back("-m"); // runpy puts the module's file here, as python3 -m does
    } else if (script) {
        argv.push_back(*script);
    } else {
        // No program was named. The parser fills scriptArgs only behind a program, so this entry
        // is then the whole list.
        argv.push_back("");
    }
    argv.insert(argv.end(), scriptArgs.begin(), scriptArgs.end());
    return argv;
}

namespace {

using Apply = void (*)(BenchOptions& options, const std::string& value);

// Catches both ways an empty value can arrive, "--plugin=" and a separate empty argument; either
// gives "--plugin needs a library path, got an empty text". Otherwise the value comes back, so a
// row can check and store in one expression.
std::string RequireNonEmpty(const std::string& value, const char* option, const char* what) {
    if (value.empty()) {
        throw UsageError(std::string(option) + " needs " + what + ", got an empty text");
    }
    return value;
}

// The bench's own options, as "--name VALUE" or "--name=VALUE" when they take a value. A new
// option is one row here, one field in BenchOptions and its lines in UsageText().
struct LongOption {
    std::string_view name;
    bool takesValue;
    Apply apply;
};

// The lambdas capture nothing, so they convert to plain function pointers and the table can be a
// compile-time constant. --scene and --trace assign, so their last use wins, while --plugin
// appends.
constexpr std::array kLongOptions = {
    LongOption{"--plugin", true,
               [](BenchOptions& o, const std::string& v) {
                   o.plugins.push_back(RequireNonEmpty(v, "--plugin", "a library path"));
               }},
    LongOption{"--scene", true,
               [](BenchOptions& o, const std::string& v) {
                   o.scene = RequireNonEmpty(v, "--scene", "a file path");
               }},
    LongOption{"--view", true,
               [](BenchOptions& o, const std::string& v) {
                   // Stored before it is checked: the throw discards the half-built options, so a
                   // parse that succeeds after --view has a kind set.
                   o.view = ParseViewKind(v);
                   if (!o.view) {
                       throw UsageError("--view: unknown kind '" + v +
                                        "' (expected hoops, plain or none)");
                   }
               }},
    LongOption{"--trace", true,
               [](BenchOptions& o, const std::string& v) {
                   o.trace = RequireNonEmpty(v, "--trace", "a file path or '-'");
               }},
    LongOption{"--snapshot", true,
               [](BenchOptions& o, const std::string& v) {
                   ApplyPictureOption(o.picture, "--snapshot", v);
               }},
    LongOption{
        "--size", true,
        [](BenchOptions& o, const std::string& v) { ApplyPictureOption(o.picture, "--size", v); }},
    LongOption{"--png-compression", true,
               [](BenchOptions& o, const std::string& v) {
                   ApplyPictureOption(o.picture, "--png-compression", v);
               }},
    LongOption{
        "--serve", true,
        [](BenchOptions& o, const std::string& v) { ApplyServeOption(o.serve, "--serve", v); }},
    LongOption{"--serve-token-file", true,
               [](BenchOptions& o, const std::string& v) {
                   ApplyServeOption(o.serve, "--serve-token-file", v);
               }},
    LongOption{"--list-plugins", false,
               [](BenchOptions& o, const std::string&) { o.listPlugins = true; }},
    LongOption{"--help", false, [](BenchOptions& o, const std::string&) { o.help = true; }},
    LongOption{"--version", false, [](BenchOptions& o, const std::string&) { o.version = true; }},
};

// Python's one-letter options. A Flag stands alone in its cluster position; a Value option
// takes the rest of its cluster or the next argument; a Program option does the same and ends
// the options (what follows is sys.argv[1:]).
enum class ShortKind { Flag, Value, Program };

struct ShortOption {
    char letter;
    ShortKind kind;
    // Null for a Flag. ParseCluster reads it for the other two kinds, so a Value or Program row
    // must give a text.
    const char* needs; // what the value is, for the message when it is missing
    Apply apply;
};

// The rows for Python's flags count up, so -OO and -O -O both leave optimize at 2. -h and -V set a
// bool, where a repeat changes nothing.
constexpr std::array kShortOptions = {
    ShortOption{'B', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.dontWriteBytecode; }},
    ShortOption{'E', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.ignoreEnvironment; }},
    ShortOption{'I', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.isolated; }},
    ShortOption{'s', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.noUserSite; }},
    ShortOption{'S', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.noSite; }},
    ShortOption{'u', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.unbuffered; }},
    ShortOption{'O', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.optimize; }},
    ShortOption{'q', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.quiet; }},
    ShortOption{'v', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.verbose; }},
    ShortOption{'i', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.inspect; }},
    ShortOption{'b', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.bytesWarning; }},
    ShortOption{'d', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.parserDebug; }},
    ShortOption{'P', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { ++o.python.safePath; }},
    // Hash randomisation is always on; Python keeps -R for compatibility, and so does the bench.
    ShortOption{'R', ShortKind::Flag, nullptr, [](BenchOptions&, const std::string&) {}},
    ShortOption{'h', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { o.help = true; }},
    ShortOption{'V', ShortKind::Flag, nullptr,
                [](BenchOptions& o, const std::string&) { o.pythonVersion = true; }},
    ShortOption{'W', ShortKind::Value, "a warning filter",
                [](BenchOptions& o, const std::string& v) { o.python.warnOptions.push_back(v); }},
    ShortOption{'X', ShortKind::Value, "an implementation option",
                [](BenchOptions& o, const std::string& v) { o.python.xOptions.push_back(v); }},
    ShortOption{'c', ShortKind::Program, "the code to run",
                [](BenchOptions& o, const std::string& v) { o.code = v; }},
    ShortOption{'m', ShortKind::Program, "a module name",
                [](BenchOptions& o, const std::string& v) { o.module = v; }},
};

// Names are compared whole, so an abbreviation such as --plug is not found. The result points into
// the constant table and stays valid.
const LongOption* FindLong(std::string_view name) {
    const auto* const found =
        std::find_if(kLongOptions.begin(), kLongOptions.end(),
                     [&](const LongOption& option) { return option.name == name; });
    return found == kLongOptions.end() ? nullptr : &*found;
}

const ShortOption* FindShort(char letter) {
    const auto* const found =
        std::find_if(kShortOptions.begin(), kShortOptions.end(),
                     [&](const ShortOption& option) { return option.letter == letter; });
    return found == kShortOptions.end() ? nullptr : &*found;
}

// Walks the arguments; each Parse... step consumes one argument (and the value it takes).
class CommandLineParser {
public:
    // Keeps a reference, not a copy, so the list must outlive the parser.
    explicit CommandLineParser(const std::vector<std::string>& args) : m_args(args) {}

    // m_next is the first argument not yet consumed. It moves past an argument before that
    // argument is examined, so each step finds a separate value, or the script's arguments, at
    // m_next.
    BenchOptions Parse() {
        while (m_next < m_args.size() && !m_done) {
            const std::string& arg = m_args[m_next++];
            if (arg == "--") {
                // What follows is the script even if it starts with a dash: -- -x.py runs "-x.py".
                // A "--" at the very end names no script, which leaves the console.
                if (m_next < m_args.size()) {
                    StartScript(m_args[m_next++]);
                }
                m_done = true;
            } else if (arg.size() < 2 || arg[0] != '-') {
                // The length test sends "-" (standard input) and an empty argument here, so the
                // branches below can rely on a second character.
                StartScript(arg);
            } else if (arg[1] == '-') {
                ParseLong(arg);
            } else {
                ParseCluster(arg);
            }
        }
        // A member is not moved on return by itself, hence the explicit move. It leaves m_options
        // moved from, so a parser is good for one Parse.
        return std::move(m_options);
    }

private:
    void StartScript(const std::string& script) {
        m_options.script = script;
        TakeRest();
    }

    // Expects m_next to stand behind the script or the value of -c or -m. For {"-c", "print(1)",
    // "-B"} it is 2, so scriptArgs becomes {"-B"} and the bench does not read that flag. With
    // nothing left the range is empty.
    void TakeRest() {
        m_options.scriptArgs.assign(m_args.begin() + static_cast<std::ptrdiff_t>(m_next),
                                    m_args.end());
        m_done = true;
    }

    void ParseLong(const std::string& arg) {
        const auto equals = arg.find('=');
        // Cuts at the first '=' only, so --trace=a=b has the value "a=b". Without one, equals is
        // npos and substr returns the whole argument.
        const std::string name = arg.substr(0, equals);
        const LongOption* option = FindLong(name);
        if (option == nullptr) {
            throw UsageError("unknown option '" + arg + "'");
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                throw UsageError("option " + name + " takes no value");
            }
            // Applying --help or --version does not stop the walk, so an unknown option further on
            // still throws.
            option->apply(m_options, {});
        } else if (equals != std::string::npos) {
            option->apply(m_options, arg.substr(equals + 1));
        } else if (m_next < m_args.size()) {
            // The next argument is taken whatever it looks like: --trace --help makes "--help" the
            // trace path.
            option->apply(m_options, m_args[m_next++]);
        } else {
            throw UsageError("option " + name + " needs a value");
        }
    }

    // "-BEc CODE", "-Wdefault", "-X dev", "-OO": Python's getopt rules.
    void ParseCluster(const std::string& arg) {
        // Position 0 is the dash. In -BEc, B and E at 1 and 2 are flags, and c at 3 has nothing
        // behind it, so its value is the next argument. In -Wdefault, W at 1 takes "default" from
        // the same argument.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const ShortOption* option = FindShort(arg[at]);
            if (option == nullptr) {
                // The cluster is quoted only when it holds more than one letter: -z gives "unknown
                // option '-z'", and -Bz adds " in '-Bz'".
                throw UsageError("unknown option '-" + std::string(1, arg[at]) + "'" +
                                 (arg.size() > 2 ? " in '" + arg + "'" : std::string()));
            }
            if (option->kind == ShortKind::Flag) {
                option->apply(m_options, {});
                continue;
            }
            if (at + 1 < arg.size()) {
                option->apply(m_options, arg.substr(at + 1));
            } else if (m_next < m_args.size()) {
                option->apply(m_options, m_args[m_next++]);
            } else {
                throw UsageError("option -" + std::string(1, option->letter) + " needs " +
                                 option->needs);
            }
            if (option->kind == ShortKind::Program) {
                // Must come after the value was taken: m_next then stands behind it, which keeps
                // the value out of scriptArgs.
                TakeRest();
            }
            // The value used up the rest of the cluster. Going on would look up the letters of
            // "default" in -Wdefault as options.
            return;
        }
    }

    const std::vector<std::string>& m_args;
    std::size_t m_next = 0;
    bool m_done = false;
    BenchOptions m_options;
};

} // namespace

BenchOptions ParseCommandLine(const std::vector<std::string>& args) {
    BenchOptions options = CommandLineParser(args).Parse();
    // Checked after the whole walk, because --serve may stand behind --serve-token-file.
    if (options.serve.tokenFile && !options.serve.address) {
        throw UsageError("--serve-token-file is for --serve, which is not given");
    }
    return options;
}

// Written by hand, not generated from the tables, so a change to a row there needs its change
// here. Adjacent literals join without a separator, so a line ends only where a newline is
// written.
std::string UsageText() {
    return "usage: lumo-script [OPTIONS] [SCRIPT [ARG ...]]\n"
           "\n"
           "Runs a Python script (or, without SCRIPT, -c and -m, an interactive console) in a\n"
           "session with a HOOPS view, with the commands of the loaded plug-ins callable as\n"
           "<module>.<command>(...), e.g. Hoops.Version().\n"
           "\n"
           "options:\n"
           "  -c CODE          run CODE instead of a script file (ARGs go to sys.argv[1:])\n"
           "  -m MODULE        run a module as a script, as python3 -m does\n"
           "  --plugin PATH    load this plug-in library (repeatable); default: the plug-in\n"
           "                   built beside lumo-script\n"
           "  --scene FILE     load this metafile or model file (.step .stp .iges .igs\n"
           "                   .brep .stl .obj .ply .off .gltf .glb .3mf .dae .fbx) into the\n"
           "                   HOOPS view instead of the built-in scene\n"
           "  --view KIND      the active view at start: hoops (default), plain or none\n"
           "  --trace FILE     write every graphics call made while the script runs to FILE\n"
           "                   ('-': stderr)\n"
           "  --snapshot FILE  when the script (or -c code, or console input) has ended, also\n"
           "                   after it raised, write a PNG picture of the HOOPS view to FILE\n"
           "  --size WxH       the size of that picture (default 800x600; each side 1 to\n"
           "                   16384)\n"
           "  --png-compression N  how hard that picture is compressed: 0 (quickest) to 9\n"
           "                   (smallest file); default 1\n"
           "  --serve [HOST:]PORT  serve the HOOPS view to a browser while the script or the\n"
           "                   console runs, and after a script until Ctrl-C; the page's\n"
           "                   URL goes to stderr (HOST: 127.0.0.1 unless given; PORT 0:\n"
           "                   any free one)\n"
           "  --serve-token-file FILE  the page's token from the first line of FILE;\n"
           "                   needed to serve on a host that is not local\n"
           "  --list-plugins   print each loaded plug-in (name, description, required\n"
           "                   plug-ins) and the commands of each module it registered, in\n"
           "                   registration order, then exit\n"
           "  -h, --help       show this help and exit\n"
           "  --version        show the bench's, the graphics system's and Python's versions\n"
           "                   and exit; -V: Python's version line only, as python3 -V\n"
           "\n"
           "Python's interpreter options, with Python's meaning:\n"
           "  -B -E -I -s -S -u -O -OO -q -v -b -d -P -R -W arg -X opt, and -i (the console\n"
           "  after the script); SCRIPT '-' reads the script from standard input. A child started "
           "through sys.executable (multiprocessing,\n"
           "  subprocess) is a bench session with the same plug-ins and view kind.\n"
           "\n"
           "exit status: 0 when the script ends normally, 1 when it raises, 2 for a usage\n"
           "error (unknown option, missing file), 3 when a plug-in cannot be loaded;\n"
           "sys.exit(x) as in Python; an uncaught KeyboardInterrupt ends it by SIGINT.\n";
}

} // namespace LumoScript
