// lumo-host started with UTF-16 command lines that no UTF-8 text can stand for: the arguments
// a Windows program may be given, which a Linux shell (and Wine's conversion from it) cannot.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    DWORD status = 0;
    std::string output; // standard output and error, as bytes
};

// Runs lumo-host with the plug-in and the given arguments (none with spaces or quotes), each
// quoted on the command line.
Outcome RunHost(const std::vector<std::wstring>& arguments) {
    std::wstring line = L"\"" + std::wstring(LUMO_HOST) + L"\"";
    for (const std::wstring& argument : arguments) {
        line += L" \"" + argument + L"\"";
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherited, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    Outcome outcome;
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        ADD_FAILURE() << "lumo-host did not start: error " << GetLastError();
        CloseHandle(readEnd);
        return outcome;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        outcome.output.append(buffer, got);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &outcome.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

// Refused as a usage error that names the argument and where the surrogate is, as Linux
// refuses bytes that are no UTF-8; nothing runs.
TEST(HostCommandLine, RefusesLoneSurrogatesNamingTheArgumentAndTheCharacter) {
    const struct {
        const char* what;
        std::vector<std::wstring> arguments;
        const char* message;
    } cases[] = {
        {"a low surrogate alone",
         {LUMO_PLUGIN, L"SetRenderingOpts", L"x\xDC00"},
         "lumo-host: argument 3 'x\xEF\xBF\xBD' is not valid UTF-16 (character 2 is a lone "
         "surrogate, U+DC00)\n"},
        {"a high surrogate at the end",
         {LUMO_PLUGIN, L"SetRenderingOpts", L"ab\xD83C"},
         "lumo-host: argument 3 'ab\xEF\xBF\xBD' is not valid UTF-16 (character 3 is a lone "
         "surrogate, U+D83C)\n"},
        {"a high surrogate before another character",
         {LUMO_PLUGIN, L"Version", L"SetRenderingOpts", L"\xD83Cx"},
         "lumo-host: argument 4 '\xEF\xBF\xBDx' is not valid UTF-16 (character 1 is a lone "
         "surrogate, U+D83C)\n"},
        {"in the plug-in's name",
         {L"p\xDC00.dll"},
         "lumo-host: argument 1 'p\xEF\xBF\xBD.dll' is not valid UTF-16 (character 2 is a lone "
         "surrogate, U+DC00)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = RunHost(c.arguments);
        EXPECT_EQ(outcome.status, 2u);
        EXPECT_EQ(outcome.output, c.message);
    }
}

// A surrogate pair is one character, passed on in UTF-8.
TEST(HostCommandLine, PassesSurrogatePairsOnAsUtf8) {
    const Outcome outcome = RunHost({LUMO_PLUGIN, L"SetRenderingOpts", L"\xD83C\xDF33"});
    EXPECT_NE(outcome.output.find("Hoops.SetRenderingOpts(\xF0\x9F\x8C\xB3)"), std::string::npos)
        << outcome.output;
}

} // namespace
