#include "HostCalls.h"
#include "HostPlatform.h"

#include <textforms/Unicode.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace LumoHost {

namespace {

// "U+DC00"
std::string CodeUnitName(wchar_t unit) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(unit) & 0xFFFFU);
    return name;
}

// An argument in UTF-8; throws UsageError where it holds a lone surrogate, which no UTF-8 text
// can stand for, naming the argument (its other characters shown) and the character's place.
std::string Utf8Argument(const std::wstring& argument, int number) {
    std::size_t bad = 0;
    std::optional<std::string> text = textforms::Utf8FromWide(argument, &bad);
    if (!text) {
        throw UsageError("argument " + std::to_string(number) + " '" +
                         textforms::Utf8FromWideLossy(argument) +
                         "' is not valid UTF-16 (character " + std::to_string(bad + 1) +
                         " is a lone surrogate, " + CodeUnitName(argument[bad]) + ")");
    }
    return std::move(*text);
}

} // namespace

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
        arguments.push_back(Utf8Argument(wide.get()[i], i));
    }
    return arguments;
}

} // namespace LumoHost
