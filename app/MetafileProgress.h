// The bench's answer to the graphics system's metafile progress hook: Ctrl-C stops a long
// load or save, which then changes nothing, and long work shows a progress line on stderr.
#pragma once

#include <hoops/HoopsSystem.h>

#include <pybind11/pybind11.h>

namespace LumoScript {

// Installs the hook for the process. `quiet`: no progress line before Python runs (once it
// runs, sys.flags.quiet decides).
void InstallMetafileProgress(bool quiet);
// The hook installed, for the work that reports as a metafile load does (model imports).
const hoops::MetafileProgressHook& BenchProgressHook();

// Makes a load or save that Ctrl-C stopped raise KeyboardInterrupt (or whatever the SIGINT
// handler raised) in Python. Called when the lumo module is made.
void RegisterMetafileInterruptTranslator();
// Sets that Python error for a load or save that Ctrl-C stopped.
void RaiseMetafileInterrupted(const hoops::MetafileInterrupted& interrupted);

// While it lives, and before Python runs: Ctrl-C stops a load instead of ending the process.
class InterruptibleLoad {
public:
    InterruptibleLoad();
    ~InterruptibleLoad();
    InterruptibleLoad(const InterruptibleLoad&) = delete;
    InterruptibleLoad& operator=(const InterruptibleLoad&) = delete;

private:
    void (*m_previous)(int);
};

} // namespace LumoScript
