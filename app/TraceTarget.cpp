#include "TraceTarget.h"

#include "BenchOptions.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace LumoScript {

namespace {

// Every line of a trace is a graphics call, so a trace starts with "HC_" or is empty. A device
// or pipe (/dev/null, a FIFO) is written as it is.
bool HoldsATraceOrNothing(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return true;
    }
    std::ifstream file(path, std::ios::binary);
    char start[3] = {};
    file.read(start, sizeof start);
    const std::string_view read(start, static_cast<std::size_t>(file.gcount()));
    return read.empty() || read == "HC_";
}

} // namespace

std::unique_ptr<TraceWriter> OpenTraceOver(const std::string& target,
                                           const std::vector<TraceInput>& inputs) {
    if (target != "-") {
        for (const TraceInput& input : inputs) {
            std::error_code error;
            if (std::filesystem::equivalent(target, input.path, error) && !error) {
                throw UsageError("--trace '" + target + "' is " + input.what + " '" + input.path +
                                 "'; give the trace a file of its own");
            }
        }
        if (!HoldsATraceOrNothing(target)) {
            throw UsageError("--trace '" + target +
                             "' exists and holds no trace; remove it or give the trace another "
                             "file");
        }
    }
    try {
        return std::make_unique<TraceWriter>(target);
    } catch (const std::exception& error) {
        throw UsageError(error.what());
    }
}

} // namespace LumoScript
