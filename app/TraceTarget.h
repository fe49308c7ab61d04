// The checks a --trace or --snapshot file passes before the run starts: what the bench writes
// never replaces a file it was not meant for.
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

// A file the bench will write: the option that names it, its path, what it holds ("trace") and
// how such a file starts.
struct OutputTarget {
    std::string option;
    std::string path;
    std::string kind;
    std::string start;
};

// Throws UsageError when the target is one of the inputs (the same device and inode, through
// any link, or the same name for a file not yet made) or an existing regular file that is
// neither empty nor of its kind (as the script is in `--trace t.py`, where the trace's own name
// was left out).
void CheckOutputTarget(const OutputTarget& output, const std::vector<TraceInput>& inputs);

// Opens the trace at `target` ("-": standard error), once nothing else can stop the run.
// Throws UsageError, with nothing written, when CheckOutputTarget refuses it or it cannot be
// written.
std::unique_ptr<TraceWriter> OpenTraceOver(const std::string& target,
                                           const std::vector<TraceInput>& inputs);

} // namespace LumoScript
