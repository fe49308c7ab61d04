// The trace line of one HC_ call: its name, its inputs, and after " -> " its outputs ("none"
// for each output the call did not write). The line goes to the sink when the call ends, also
// when it ends by an exception from the error handler.
#pragma once

#include <hoops/hc.h>

#include <string>
#include <vector>

namespace hoops::detail {

class TraceCall {
public:
    TraceCall(const char* function, int outputs);
    ~TraceCall();
    TraceCall(const TraceCall&) = delete;
    TraceCall& operator=(const TraceCall&) = delete;

    bool active() const { return m_active; }

    TraceCall& text(const char* value);
    TraceCall& integer(long long value);
    TraceCall& real(double value);
    TraceCall& points(int count, const HC_POINT* points);
    TraceCall& integers(int count, const int* values);

    void outText(int slot, const char* value);
    void outInteger(int slot, long long value);
    void outPoint(int slot, const HC_POINT& point);

    // Sends the line now (the normal end of a call); an exception from the sink passes on.
    void finish();

private:
    bool m_active;
    bool m_sent = false;
    std::string m_function;
    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;

    std::string line() const;
};

std::string FormatPoint(const HC_POINT& point);

} // namespace hoops::detail
