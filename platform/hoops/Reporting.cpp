/*
 * Formats error reports and delivers them to the display and then to the handler. Both targets and
 * the options that silence a severity live in the shared System object. SendReport builds the
 * report, writes the formatted line to the display sink, or to stderr when none is set, and last
 * calls the handler with the report itself.
 */
#include "Reporting.h"

#include "OptionRules.h"
#include "System.h"

#include <cstdio>

namespace hoops {

std::string FormatReport(const Report& report) {
    const char* severity = "error";
    switch (report.severity) {
    case Report::Severity::Warning:
        severity = "warning";
        break;
    case Report::Severity::Error:
        severity = "error";
        break;
    case Report::Severity::Fatal:
        severity = "fatal error";
        break;
    }
    return std::string("HOOPS ") + severity + " in " + report.function + ": " + report.message;
}

void SetErrorHandler(ErrorHandler handler) {
    detail::TheSystem().handler = std::move(handler);
}

void SetErrorDisplay(DisplaySink sink) {
    detail::TheSystem().display = std::move(sink);
}

namespace detail {

namespace {

const char* SwitchFor(Report::Severity severity) {
    switch (severity) {
    case Report::Severity::Warning:
        return "warnings";
    case Report::Severity::Error:
        return "errors";
    case Report::Severity::Fatal:
        return "fatal errors";
    }
    return "errors";
}

} // namespace

void SendReport(Report::Severity severity, const char* function, const std::string& message) {
    System& system = TheSystem();
    const Report report{severity, function, message};
    // A severity switched off here only loses its display line; the handler still gets the report.
    if (SwitchState(system.systemOptions, SwitchFor(severity), true)) {
        const std::string line = FormatReport(report) + "\n";
        // Held as a copy for the same reason as the handler below.
        if (const DisplaySink display = system.display) {
            display(line);
        } else {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
    }
    // A copy, so that a handler that replaces itself does not destroy what is running.
    if (ErrorHandler handler = system.handler) {
        // Called last because it may throw, and by then the line has been displayed.
        handler(report);
    }
}

} // namespace detail

} // namespace hoops
