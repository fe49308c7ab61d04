// The bench's command line: what to run, which plug-ins to load and how to start the session.
#pragma once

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

struct BenchOptions {
    std::optional<std::string> code;   // -c CODE
    std::optional<std::string> script; // SCRIPT
    std::vector<std::string> scriptArgs;
    std::vector<std::string> plugins; // --plugin, in the order given
    std::optional<std::string> scene;
    ViewKind view = ViewKind::Hoops;
    std::optional<std::string> trace;
    PictureOptions picture; // --snapshot, --size
    bool listPlugins = false;
    bool help = false;
    bool version = false;

    // sys.argv as Python sees it: the script (or "-c", or "") and its arguments.
    std::vector<std::string> ScriptArgv() const;
};

// A command line the bench cannot run; the message says what was wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options come first; the first argument that is not an option is the script, and it and
// everything after it (or everything after "-c CODE", or after "--") belong to the script.
BenchOptions ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

} // namespace LumoScript
