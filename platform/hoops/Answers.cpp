/*
 * Copies Show answers into caller buffers, which must hold HC_MAX_ANSWER + 1 bytes, and records
 * them in the trace. The cut counts bytes, so it can split a multi-byte character. The warning
 * goes last, when buffer and trace are already written.
 */
#include "Answers.h"

#include "Reporting.h"

#include <cstring>

namespace hoops::detail {

void WriteAnswer(const char* function, char* buffer, std::string_view answer, TraceCall& trace,
                 int slot) {
    const std::size_t length = answer.size() < HC_MAX_ANSWER ? answer.size() : HC_MAX_ANSWER;
    std::memcpy(buffer, answer.data(), length);
    buffer[length] = '\0';
    trace.OutText(slot, buffer);
    if (length < answer.size()) {
        SendReport(Report::Severity::Warning, function,
                   "the answer of " + std::to_string(answer.size()) + " bytes was cut to " +
                       std::to_string(HC_MAX_ANSWER));
    }
}

void ClearAnswer(char* buffer, TraceCall& trace, int slot) {
    if (!buffer) {
        return;
    }
    buffer[0] = '\0';
    trace.OutText(slot, buffer);
}

} // namespace hoops::detail
