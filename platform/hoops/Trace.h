// The trace line of one HC_ call: its name, its inputs, and after " -> " its outputs ("none"
// for each output the call did not write). The line goes to the sink when the call ends, also
// when it ends by an exception from the error handler.
#pragma once

#include <hoops/HoopsSystem.h>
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

    TraceCall& Text(const char* value);
    TraceCall& Integer(long long value);
    TraceCall& Real(double value);
    TraceCall& Points(int count, const HC_POINT* points);
    TraceCall& Integers(int count, const int* values);
    TraceCall& Colors(const std::vector<PointColor>& colors); // as points: [(r, g, b), ...]

    void OutText(int slot, const char* value);
    void OutInteger(int slot, long long value);
    void OutPoint(int slot, const HC_POINT& point);

    // Sends the line now (the normal end of a call); an exception from the sink passes on.
    void Finish();

private:
    bool m_active;
    bool m_sent = false;
    std::string m_function;
    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;

    std::string Line() const;
};

std::string FormatPoint(const HC_POINT& point);

} // namespace hoops::detail
