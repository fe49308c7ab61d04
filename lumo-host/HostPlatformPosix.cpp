#include "HostPlatform.h"

namespace LumoHost {

// Arguments arrive as the bytes the caller gave, UTF-8 on every system this runs on.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace LumoHost
