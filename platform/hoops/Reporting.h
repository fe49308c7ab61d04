// The error display and the error handler.
#pragma once

#include <hoops/HoopsSystem.h>

#include <string>

namespace hoops::detail {

// Sends a report to the error display (unless the system options switch its severity off)
// and then to the handler, which may throw.
void SendReport(Report::Severity severity, const char* function, const std::string& message);

} // namespace hoops::detail
