// Writing the answer of a Show call into a caller's buffer, which has no length: at most
// HC_MAX_ANSWER bytes and the zero; a longer answer is cut and a warning reported.
#pragma once

#include "Trace.h"

#include <string_view>

namespace hoops::detail {

// Writes the answer (cut if need be), records it in the trace slot, then reports a cut.
void WriteAnswer(const char* function, char* buffer, std::string_view answer, TraceCall& trace,
                 int slot);

// Leaves an empty answer, so that a refused Show call still leaves a zero-terminated text.
void ClearAnswer(char* buffer, TraceCall& trace, int slot);

} // namespace hoops::detail
