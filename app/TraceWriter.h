// Where --trace sends the graphics calls: a file (opened before start-up, so a bad path is a
// usage error) or standard error. Each line is flushed at once, so a trace shows every call up
// to the last one even if the process dies.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace LumoScript {

class TraceWriter {
public:
    // "-" writes to standard error; any other target is created or truncated. Throws
    // std::runtime_error naming the path and the reason.
    explicit TraceWriter(const std::string& target);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void Write(const std::string& line) noexcept;
    // Flushes and closes; false (with the reason) when any line could not be written.
    bool Finish(std::string& error);
    const std::string& GetTarget() const { return m_target; }

private:
    std::string m_target;
    std::FILE* m_file = nullptr;
    bool m_owned = false;
    int m_writeError = 0; // errno of the first failed write
};

// Sends every HC_ call to the writer while it exists.
class TraceScope {
public:
    explicit TraceScope(TraceWriter* writer);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    bool m_active;
};

} // namespace LumoScript
