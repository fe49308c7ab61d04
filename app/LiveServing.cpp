/*
 * Turns the two serving options into a running server for the live view. Option values are first
 * collected in a ServeOptions, where a set address is what marks serving as asked for;
 * StartServing then hands port, host and token file to lumo._serve and keeps the resulting URL.
 * The final wait reads that URL, so it returns at once unless a start has succeeded before it. Bad
 * option values and the server's own ServeError reach the caller as UsageError.
 */
#include "LiveServing.h"

#include "BenchOptions.h"

#include <pybind11/pybind11.h>

#include <charconv>
#include <cstdio>

namespace py = pybind11;

namespace LumoScript {

namespace {

// The URL of the server this bench started, once it runs.
std::string& ServedUrl() {
    static std::string url;
    return url;
}

// "PORT", ":PORT", "HOST:PORT" or "[IPv6]:PORT".
void ParseAddress(ServeOptions& options, const std::string& text) {
    // The last colon splits host from port, so "[::1]:8080" gives the host "[::1]", whose brackets
    // come off below, and the port "8080".
    const std::size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    int number = -1;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The whole port text must be a number: "80x" parses as 80 but stops early, and "70000" parses
    // yet exceeds the range.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 0 ||
        number > 65535) {
        throw UsageError("--serve: expected [HOST:]PORT with a port from 0 to 65535 (0: any "
                         "free one), got '" +
                         text + "'");
    }
    // ":8080" keeps the default host, while "[]:8080" is refused: its host is empty once the
    // brackets are gone, but the colon is not first.
    if (colon != std::string::npos && host.empty() && colon != 0) {
        throw UsageError("--serve: the host in '" + text + "' is empty");
    }
    if (!host.empty()) {
        options.host = host;
    }
    options.port = number;
    options.address = text;
}

} // namespace

void ApplyServeOption(ServeOptions& options, std::string_view name, const std::string& value) {
    if (name == "--serve") {
        ParseAddress(options, value);
        return;
    }
    if (value.empty()) {
        throw UsageError("--serve-token-file needs a file path, got an empty text");
    }
    options.tokenFile = value;
}

void StartServing(const ServeOptions& options) {
    if (!options.address) {
        return;
    }
    const py::module_ serving = py::module_::import("lumo._serve");
    try {
        const py::object tokenFile =
            options.tokenFile ? py::object(py::str(*options.tokenFile)) : py::object(py::none());
        const py::object server = serving.attr("start")(options.port, options.host, tokenFile);
        ServedUrl() = server.attr("url").cast<std::string>();
    } catch (py::error_already_set& error) {
        if (!error.matches(serving.attr("ServeError"))) {
            throw;
        }
        throw UsageError("--serve " + *options.address + ": " +
                         py::str(error.value()).cast<std::string>());
    }
    std::fprintf(stderr, "lumo-script: the view is served at %s\n", ServedUrl().c_str());
    std::fflush(stderr);
}

void ServeUntilInterrupted(const ServeOptions& options) {
    if (!options.address || ServedUrl().empty()) {
        return;
    }
    std::fprintf(stderr,
                 "lumo-script: the script has ended; the view is still served at %s "
                 "until Ctrl-C\n",
                 ServedUrl().c_str());
    std::fflush(stderr);
    py::module_::import("lumo._serve").attr("wait_until_interrupted")();
}

} // namespace LumoScript
