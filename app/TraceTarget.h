// The checks a --trace file passes before it is made: a trace never replaces a file it was not
// meant for.
#pragma once

#include "TraceWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace LumoScript {

// A file the run reads, which its trace must not replace: "the script" and its path, say.
struct TraceInput {
    std::string what;
    std::string path;
};

// Opens the trace at `target` ("-": standard error), once nothing else can stop the run.
// Throws UsageError, with nothing written, when the target is one of the inputs (the same
// device and inode, through any link) or an existing regular file that is neither empty nor a
// trace (as the script is in `--trace t.py`, where the trace's own name was left out), or
// cannot be written.
std::unique_ptr<TraceWriter> OpenTraceOver(const std::string& target,
                                           const std::vector<TraceInput>& inputs);

} // namespace LumoScript
