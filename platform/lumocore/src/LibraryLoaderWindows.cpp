#include "LibraryLoader.h"

#include <lumocore/Utf8.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace LumoCore::Platform {

namespace {

// The system's message for an error code, in UTF-8, without the line break it ends with; the
// file's name stands where the message has a place for it ("%1").
std::string SystemMessage(DWORD code, const std::string& path) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer != nullptr) {
        text.assign(buffer, length);
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(code);
    }
    std::string message = ToUtf8Lossy(text);
    for (std::size_t at = message.find("%1"); at != std::string::npos;
         at = message.find("%1", at + path.size())) {
        message.replace(at, 2, path);
    }
    return message + " (error " + std::to_string(code) + ")";
}

} // namespace

void* OpenLibrary(const std::string& path, std::string& reason) {
    const std::optional<std::wstring> wide = FromUtf8(path);
    if (!wide) {
        reason = "the file name is not valid UTF-8";
        return nullptr;
    }
    // The libraries the plug-in depends on are looked up in its own folder and the program's,
    // which needs the full path of the file.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(*wide), ec);
    if (ec) {
        reason = ec.message();
        return nullptr;
    }
    HMODULE module = LoadLibraryExW(
        full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        reason = SystemMessage(GetLastError(), path);
    }
    return module;
}

// GetProcAddress reads the export table of that one module only.
void* FindOwnEntryPoint(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace LumoCore::Platform
