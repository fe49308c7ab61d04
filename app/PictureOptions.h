// The bench's picture options on the command line: --snapshot FILE, --size WxH and
// --png-compression N.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace LumoScript {

struct PictureOptions {
    std::optional<std::string> snapshot; // --snapshot FILE, as given (for messages)
    std::string snapshotPath;            // that file, resolved when the command line is read
    int width = 800;                     // --size WxH
    int height = 600;
    std::optional<int> compression; // --png-compression N; unset: the encoder's default
};

// "--snapshot", "--size" or "--png-compression" with its value; throws UsageError for a bad one.
void ApplyPictureOption(PictureOptions& options, std::string_view name, const std::string& value);

} // namespace LumoScript
