// The embedded interpreter and the ways the bench runs Python: a script file, a code text
// (-c), a module (-m) and the console.
#pragma once

#include "BenchOptions.h"
#include "ErrorDisplay.h"

#include <pybind11/embed.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace LumoScript {

struct InterpreterSetup {
    std::vector<std::string> argv;        // sys.argv
    std::vector<std::string> origArgv;    // sys.orig_argv: the bench's whole command line
    std::optional<std::string> pathEntry; // put first on sys.path (unless -I, -P)
    std::string program;                  // sys.executable
    std::filesystem::path packageParent;  // the folder holding the package lumo
    PythonFlags flags;
    // Called once the interpreter runs (its copy of the environment, os.environ, taken) and
    // before the package lumo is imported, if set.
    std::function<void()> started;
};

// Starts the interpreter in UTF-8 mode (so any text prints whatever the locale) with Python's
// options as given, and `lumo` imported into __main__ and bound as a built-in name (so that
// the modules multiprocessing runs a worker's code in see it too). Finalises it on destruction,
// flushing Python's output.
class PythonInterpreter {
public:
    explicit PythonInterpreter(const InterpreterSetup& setup);
    PythonInterpreter(const PythonInterpreter&) = delete;
    PythonInterpreter& operator=(const PythonInterpreter&) = delete;

    // Flushes sys.stdout and sys.stderr; false when that failed (the error is printed).
    bool FlushOutput();

private:
    class Config;
    PythonInterpreter(const InterpreterSetup& setup, Config&& config);

    pybind11::scoped_interpreter m_interpreter;
};

// How a run ended: the exit status, and whether it ended by an uncaught KeyboardInterrupt
// (which, as in Python, ends the bench by SIGINT once everything is shut down).
struct RunResult {
    int status = 0;
    bool interrupted = false;
};

// Each gives the status Python would: 0 when the code ends normally, the SystemExit status
// when it calls sys.exit, 1 when it raises (the traceback goes to sys.stderr). Under -i a
// SystemExit is shown as a traceback instead, and the console follows.
RunResult RunScriptFile(const std::string& path, const std::string& source);
RunResult RunCode(const std::string& code);
RunResult RunModule(const std::string& name);

// The console. It is interactive when standard input is a terminal or -i was given: prompts
// (and line editing on a terminal), PYTHONSTARTUP read first, status 0 at the end of input.
// Otherwise it runs the input statement by statement, with no banner and no prompts, and its
// status is 1 when any statement raised. `afterProgram` is the console that -i opens after
// a script: no banner and no PYTHONSTARTUP, as in Python.
RunResult RunConsole(const std::string& banner, bool afterProgram);

// Whether the console follows the program: -i, or PYTHONINSPECT set (unless -E) by then.
bool InspectAfterProgram();

// The files that `-m name` would run, found without importing anything; empty when unknown.
std::vector<std::string> ModuleFiles(const std::string& name);

} // namespace LumoScript
