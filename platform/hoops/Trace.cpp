#include "Trace.h"

#include "System.h"
#include "TextForms.h"

namespace hoops {

void SetTraceSink(TraceSink sink) {
    detail::TheSystem().trace = std::move(sink);
}

namespace detail {

std::string FormatPoint(const HC_POINT& point) {
    // Not "(" + <temporary>: GCC 12 reports that concatenation inlined at -O2 as an
    // overlapping copy (a false positive of its -Wrestrict).
    std::string text = "(";
    text += ShortestNumber(point.x) + ", " + ShortestNumber(point.y) + ", " +
            ShortestNumber(point.z) + ")";
    return text;
}

// Whether to record is decided once, here: a sink installed later in the call gets no line from
// this object. Each output starts as "none", which is what the line shows for an output that is
// never set.
TraceCall::TraceCall(const char* function, int outputs)
    : m_active(static_cast<bool>(TheSystem().trace)) {
    if (m_active) {
        m_function = function;
        m_outputs.assign(static_cast<std::size_t>(outputs), "none");
    }
}

TraceCall::~TraceCall() {
    if (m_active && !m_sent) {
        // Unwinding from the error handler's exception: the line is still due, but a
        // failing sink must not end the process.
        try {
            Finish();
        } catch (...) {
        }
    }
}

TraceCall& TraceCall::Text(const char* value) {
    if (m_active) {
        // A null pointer is written without quotes, which tells it apart from the text "null".
        m_inputs.push_back(value ? Literal(value) : "null");
    }
    return *this;
}

TraceCall& TraceCall::Integer(long long value) {
    if (m_active) {
        m_inputs.push_back(std::to_string(value));
    }
    return *this;
}

TraceCall& TraceCall::Real(double value) {
    if (m_active) {
        m_inputs.push_back(ShortestNumber(value));
    }
    return *this;
}

TraceCall& TraceCall::Points(int count, const HC_POINT* points) {
    if (!m_active) {
        return *this;
    }
    // A null array is written as null whatever the count; a non-null one with a zero or negative
    // count becomes [].
    if (!points || count <= 0) {
        m_inputs.push_back(points ? "[]" : "null");
        return *this;
    }
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += (i ? ", " : "") + FormatPoint(points[i]);
    }
    m_inputs.push_back(out + "]");
    return *this;
}

TraceCall& TraceCall::Integers(int count, const int* values) {
    if (!m_active) {
        return *this;
    }
    if (!values || count <= 0) {
        m_inputs.push_back(values ? "[]" : "null");
        return *this;
    }
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += (i ? ", " : "") + std::to_string(values[i]);
    }
    m_inputs.push_back(out + "]");
    return *this;
}

TraceCall& TraceCall::Colors(const std::vector<PointColor>& colors) {
    if (!m_active) {
        return *this;
    }
    std::string out = "[";
    for (std::size_t i = 0; i < colors.size(); ++i) {
        out += (i ? ", " : "") + FormatPoint(HC_POINT{colors[i].r, colors[i].g, colors[i].b});
    }
    m_inputs.push_back(out + "]");
    return *this;
}

// Slots count from 0 up to the number of outputs given to the constructor; while tracing, at()
// throws for a slot outside that range.
void TraceCall::OutText(int slot, const char* value) {
    if (m_active) {
        m_outputs.at(static_cast<std::size_t>(slot)) = Literal(value);
    }
}

void TraceCall::OutInteger(int slot, long long value) {
    if (m_active) {
        m_outputs.at(static_cast<std::size_t>(slot)) = std::to_string(value);
    }
}

void TraceCall::OutPoint(int slot, const HC_POINT& point) {
    if (m_active) {
        m_outputs.at(static_cast<std::size_t>(slot)) = FormatPoint(point);
    }
}

// Inputs 5 and "a" with two outputs, the second set to 7, give: name(5, "a") -> none, 7. A call
// declared with no outputs ends at the closing parenthesis.
std::string TraceCall::Line() const {
    std::string out = m_function + "(";
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        out += (i ? ", " : "") + m_inputs[i];
    }
    out += ")";
    if (!m_outputs.empty()) {
        out += " -> ";
        for (std::size_t i = 0; i < m_outputs.size(); ++i) {
            out += (i ? ", " : "") + m_outputs[i];
        }
    }
    return out;
}

// Can be called more than once, but only the first call sends.
void TraceCall::Finish() {
    if (!m_active || m_sent) {
        return;
    }
    // Set before the sink runs, so that if the sink throws, the destructor does not send the line
    // a second time.
    m_sent = true;
    // A copy, so that a sink that replaces itself does not destroy what is running.
    if (TraceSink sink = TheSystem().trace) {
        sink(Line());
    }
}

} // namespace detail

} // namespace hoops
