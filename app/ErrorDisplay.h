// The graphics system's error display, shown through Python while an interpreter runs.
#pragma once

namespace LumoScript {

// Sends the graphics system's error display through Python's sys.stderr while it exists (so
// contextlib.redirect_stderr and test capture see it); standard error when Python cannot take
// a line. Must live within the interpreter's lifetime.
class ErrorDisplayThroughPython {
public:
    ErrorDisplayThroughPython();
    ~ErrorDisplayThroughPython();
    ErrorDisplayThroughPython(const ErrorDisplayThroughPython&) = delete;
    ErrorDisplayThroughPython& operator=(const ErrorDisplayThroughPython&) = delete;
};

} // namespace LumoScript
