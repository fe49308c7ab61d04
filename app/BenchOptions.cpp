#include "BenchOptions.h"

namespace LumoScript {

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

std::vector<std::string> BenchOptions::ScriptArgv() const {
    std::vector<std::string> argv;
    if (code) {
        argv.push_back("-c");
    } else if (script) {
        argv.push_back(*script);
    } else {
        argv.push_back("");
    }
    argv.insert(argv.end(), scriptArgs.begin(), scriptArgs.end());
    return argv;
}

namespace {

// Options that take a value, as "--name VALUE" or "--name=VALUE".
bool IsValueOption(std::string_view name) {
    return name == "--plugin" || name == "--scene" || name == "--view" || name == "--trace" ||
           name == "--snapshot" || name == "--size";
}

void ApplyValueOption(BenchOptions& options, std::string_view name, const std::string& value) {
    if (name == "--plugin") {
        if (value.empty()) {
            throw UsageError("--plugin needs a library path, got an empty text");
        }
        options.plugins.push_back(value);
    } else if (name == "--scene") {
        if (value.empty()) {
            throw UsageError("--scene needs a file path, got an empty text");
        }
        options.scene = value;
    } else if (name == "--view") {
        const auto kind = ParseViewKind(value);
        if (!kind) {
            throw UsageError("--view: unknown kind '" + value +
                             "' (expected hoops, plain or none)");
        }
        options.view = *kind;
    } else if (name == "--snapshot" || name == "--size") {
        ApplyPictureOption(options.picture, name, value);
    } else { // --trace
        if (value.empty()) {
            throw UsageError("--trace needs a file path or '-', got an empty text");
        }
        options.trace = value;
    }
}

} // namespace

BenchOptions ParseCommandLine(const std::vector<std::string>& args) {
    BenchOptions options;
    std::size_t i = 0;
    const auto takeRest = [&](std::size_t from) {
        options.scriptArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(from), args.end());
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            if (i + 1 < args.size()) {
                options.script = args[i + 1];
                takeRest(i + 2);
            }
            return options;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            options.script = arg;
            takeRest(i + 1);
            return options;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--list-plugins") {
            options.listPlugins = true;
            continue;
        }
        if (arg.rfind("-c", 0) == 0) {
            // "-c CODE" or "-cCODE"; what follows is the code's sys.argv[1:].
            if (arg.size() > 2) {
                options.code = arg.substr(2);
                takeRest(i + 1);
            } else if (i + 1 < args.size()) {
                options.code = args[i + 1];
                takeRest(i + 2);
            } else {
                throw UsageError("option -c needs the code to run");
            }
            return options;
        }
        if (arg.rfind("--", 0) == 0) {
            const auto equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            if (IsValueOption(name)) {
                if (equals != std::string::npos) {
                    ApplyValueOption(options, name, arg.substr(equals + 1));
                } else if (i + 1 < args.size()) {
                    ApplyValueOption(options, name, args[++i]);
                } else {
                    throw UsageError("option " + name + " needs a value");
                }
                continue;
            }
            if (equals != std::string::npos &&
                (name == "--help" || name == "--version" || name == "--list-plugins")) {
                throw UsageError("option " + name + " takes no value");
            }
        }
        throw UsageError("unknown option '" + arg + "'");
    }
    return options;
}

std::string UsageText() {
    return "usage: lumo-script [OPTIONS] [SCRIPT [ARG ...]]\n"
           "\n"
           "Runs a Python script (or, without SCRIPT and -c, an interactive console) in a\n"
           "session with a HOOPS view, with the commands of the loaded plug-ins callable as\n"
           "<module>.<command>(...), e.g. Hoops.Version().\n"
           "\n"
           "options:\n"
           "  -c CODE          run CODE instead of a script file (ARGs go to sys.argv[1:])\n"
           "  --plugin PATH    load this plug-in library (repeatable); default: the plug-in\n"
           "                   built beside lumo-script\n"
           "  --scene FILE     load this metafile into the HOOPS view instead of the\n"
           "                   built-in scene\n"
           "  --view KIND      the active view at start: hoops (default), plain or none\n"
           "  --trace FILE     write every graphics call made while the script runs to FILE\n"
           "                   ('-': stderr)\n"
           "  --snapshot FILE  when the script (or -c code, or console input) has ended, also\n"
           "                   after it raised, write a PNG picture of the HOOPS view to FILE\n"
           "  --size WxH       the size of that picture (default 800x600)\n"
           "  --list-plugins   print each loaded plug-in (name, description, required\n"
           "                   plug-ins) and the commands of each module it registered, in\n"
           "                   registration order, then exit\n"
           "  -h, --help       show this help and exit\n"
           "  --version        show the bench's and the graphics system's versions and exit\n"
           "\n"
           "exit status: 0 when the script ends normally, 1 when it raises, 2 for a usage\n"
           "error (unknown option, missing file), 3 when a plug-in cannot be loaded.\n";
}

} // namespace LumoScript
