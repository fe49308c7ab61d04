// Opening plug-in libraries on Windows: the UTF-8 name as UTF-16, made a full path the way the
// system itself makes one, and loaded as exactly the file it names.
#include "LibraryLoader.h"

#include <winsys/WinSys.h>

#include <windows.h>

#include <optional>
#include <string>

namespace LumoCore::Platform {

namespace {

// The system's message for an error code, the file's name standing where the message has a
// place for it ("%1").
std::string LoadMessage(DWORD code, const std::string& path) {
    std::string message = winsys::SystemMessage(code);
    for (std::size_t at = message.find("%1"); at != std::string::npos;
         at = message.find("%1", at + path.size())) {
        message.replace(at, 2, path);
    }
    return message + " (error " + std::to_string(code) + ")";
}

bool HasPrefix(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Whether the last name of a path has an extension (a dot after its last separator).
bool HasExtension(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    return dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
}

// The name LoadLibraryExW opens the file at a full path under. The loader appends ".dll" to a
// name without an extension, so that "plug" would load "plug.dll" beside it: a trailing dot
// stops that, and the system drops the dot when it opens the file. A \\?\ path is taken
// literally, dot and all: there a name without an extension cannot be opened at all.
std::optional<std::wstring> LoadName(const std::wstring& full, std::string& reason) {
    if (HasExtension(full)) {
        return full;
    }
    if (HasPrefix(full, L"\\\\?\\")) {
        reason = "a library without an extension in its name cannot be opened through a \\\\?\\ "
                 "path (the system would open the name with \".dll\" appended)";
        return std::nullopt;
    }
    return full + L".";
}

} // namespace

void* OpenLibrary(const std::string& path, std::string& reason) {
    const std::optional<std::wstring> wide = textforms::WideFromUtf8(path);
    if (!wide) {
        reason = "the file name is not valid UTF-8";
        return nullptr;
    }
    // The libraries the plug-in depends on are looked up in its own folder and the program's,
    // which needs the full path of the file. The system's own resolution keeps \\?\ paths (how
    // names of more than MAX_PATH characters are reached) as they are.
    DWORD error = 0;
    const std::wstring full = winsys::FullPathName(*wide, error);
    if (full.empty()) {
        reason = LoadMessage(error, path);
        return nullptr;
    }
    const std::optional<std::wstring> name = LoadName(full, reason);
    if (!name) {
        return nullptr;
    }
    HMODULE module =
        ::LoadLibraryExW(name->c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        reason = LoadMessage(::GetLastError(), path);
    }
    return module;
}

// GetProcAddress reads the export table of that one module only.
void* FindOwnEntryPoint(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace LumoCore::Platform
