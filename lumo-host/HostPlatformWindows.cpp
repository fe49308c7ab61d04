#include "HostPlatform.h"

#include <lumocore/Utf8.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

namespace LumoHost {

// The narrow argv is in the ANSI code page, which cannot hold every name: the arguments are
// read from the UTF-16 command line. Output is binary, so lines end as on every other system.
std::vector<std::string> Utf8Arguments(int, char**) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int count = 0;
    std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i) {
        arguments.push_back(LumoCore::ToUtf8Lossy(wide.get()[i]));
    }
    return arguments;
}

} // namespace LumoHost
