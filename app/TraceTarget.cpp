#include "TraceTarget.h"

#include "BenchOptions.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace LumoScript {

namespace {

// An existing regular file must start with `start` or be empty; a device or pipe (/dev/null, a
// FIFO) is written as it is.
bool HoldsOrNothing(const std::string& path, std::string_view start) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return true;
    }
    std::ifstream file(path, std::ios::binary);
    std::string read(start.size(), '\0');
    file.read(read.data(), static_cast<std::streamsize>(read.size()));
    read.resize(static_cast<std::size_t>(file.gcount()));
    return read.empty() || read == start;
}

// The same file through any link; for names of which one does not exist yet, the same name.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error) && !error) {
        return true;
    }
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
        return false;
    }
    const auto normal = [](const std::string& path) {
        std::error_code failed;
        const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
        return (failed ? std::filesystem::path(path) : absolute).lexically_normal();
    };
    return normal(a) == normal(b);
}

} // namespace

void CheckOutputTarget(const OutputTarget& output, const std::vector<TraceInput>& inputs) {
    const std::string named = output.option + " '" + output.path + "'";
    for (const TraceInput& input : inputs) {
        if (SameFile(output.path, input.path)) {
            throw UsageError(named + " is " + input.what + " '" + input.path + "'; give the " +
                             output.kind + " a file of its own");
        }
    }
    if (!HoldsOrNothing(output.path, output.start)) {
        throw UsageError(named + " exists and holds no " + output.kind +
                         "; remove it or give the " + output.kind + " another file");
    }
}

std::unique_ptr<TraceWriter> OpenTraceOver(const std::string& target,
                                           const std::vector<TraceInput>& inputs) {
    if (target != "-") {
        // Every line of a trace is a graphics call, so a trace starts with "HC_" or is empty.
        CheckOutputTarget({"--trace", target, "trace", "HC_"}, inputs);
    }
    try {
        return std::make_unique<TraceWriter>(target);
    } catch (const std::exception& error) {
        throw UsageError(error.what());
    }
}

} // namespace LumoScript
