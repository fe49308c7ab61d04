// lumo-script --serve [HOST:]PORT and --serve-token-file FILE: the live view served from the
// session (by the Python module lumo._serve) while the script or the console runs, and after a
// script until Ctrl-C.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace LumoScript {

struct ServeOptions {
    std::optional<std::string> address; // --serve, as given
    std::string host = "127.0.0.1";
    int port = 0;
    std::optional<std::string> tokenFile; // --serve-token-file
};

// "--serve" or "--serve-token-file" with its value; throws UsageError for a bad one.
void ApplyServeOption(ServeOptions& options, std::string_view name, const std::string& value);

// Starts serving when --serve was given and prints the page's URL on stderr. Throws
// UsageError naming the option when it cannot: the host is not local and no token file was
// given, the port is taken, the token file cannot be read.
void StartServing(const ServeOptions& options);

// When serving, says so on stderr and serves on until Ctrl-C.
void ServeUntilInterrupted(const ServeOptions& options);

} // namespace LumoScript
