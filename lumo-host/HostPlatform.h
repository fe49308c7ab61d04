// What lumo-host takes from the system: one unit per system (HostPlatformPosix.cpp,
// HostPlatformWindows.cpp).
#pragma once

#include <string>
#include <vector>

namespace LumoHost {

// The program's arguments (without the program name) in UTF-8, whatever the system's code page,
// with standard output set to write bytes unchanged. Throws UsageError (HostCalls.h) for an
// argument that no UTF-8 text can stand for (on Windows, UTF-16 with a lone surrogate).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

} // namespace LumoHost
