// The embedded interpreter and the three ways the bench runs Python: a script file, a code
// text (-c) and the console.
#pragma once

#include <string>
#include <vector>

namespace LumoScript {

// Starts the interpreter in UTF-8 mode (so any text prints whatever the locale), with sys.argv
// as given, the script's folder (or "", the current folder) first on sys.path, and `lumo`
// imported into __main__. sys.executable is the bench itself (`program`). Finalises it on
// destruction, flushing Python's output.
class PythonInterpreter {
public:
    PythonInterpreter(const std::vector<std::string>& argv, const std::string& pathEntry,
                      const std::string& program);
    ~PythonInterpreter();
    PythonInterpreter(const PythonInterpreter&) = delete;
    PythonInterpreter& operator=(const PythonInterpreter&) = delete;

    // Flushes sys.stdout and sys.stderr; false when that failed (the error is printed).
    bool FlushOutput();
};

// Each returns the exit status: 0 when the code ends normally, the SystemExit status when it
// calls sys.exit, 1 when it raises (the traceback goes to stderr).
int RunScriptFile(const std::string& path, const std::string& source);
int RunCode(const std::string& code);
// The interactive console: line editing when standard input is a terminal, plain standard
// input (no banner, no prompts) otherwise. 0 at the end of input.
int RunConsole(const std::string& banner);

} // namespace LumoScript
