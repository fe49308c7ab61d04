// Opening plug-in libraries on Windows: the UTF-8 name as UTF-16, made a full path the way the
// system itself makes one, and loaded as exactly the file it names.
#include "LibraryLoader.h"
#include "PeFile.h"

#include <winsys/WinSys.h>

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// The folders the loader looks in for the libraries a plug-in depends on, as OpenLibrary loads it
// (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS): the plug-in's own, the
// program's and the system folder.
std::vector<std::filesystem::path> DependencyFolders(const std::filesystem::path& plugin) {
    std::vector<std::filesystem::path> folders{plugin.parent_path()};
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length > 0 && length < name.size()) {
            name.resize(length);
            folders.push_back(std::filesystem::path(name).parent_path());
            break;
        }
        name.resize(name.size() * 2);
    }
    std::wstring system(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
    if (length > 0 && length < system.size()) {
        system.resize(length);
        folders.emplace_back(system);
    }
    return folders;
}

// The virtual names of the system's API sets, which no file holds.
bool IsApiSet(const std::string& name) {
    std::string lower = name.substr(0, 7);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lower == "api-ms-" || lower == "ext-ms-";
}

struct MissingLibrary {
    std::string name;     // as the importing image names it
    std::string neededBy; // the library that imports it; empty for the plug-in itself
};

// The first library below image in its tree of imports that the loader cannot find: neither
// loaded in the process nor a file in one of the folders. Found files are searched in turn,
// each once and at most a few levels down; an image that cannot be read tells nothing.
std::optional<MissingLibrary> FindMissingLibrary(const std::filesystem::path& image,
                                                 const std::vector<std::filesystem::path>& folders,
                                                 std::set<std::wstring>& seen, int depth) {
    std::vector<std::string> imports;
    try {
        imports = PeFile(image).ImportNames();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (const std::string& name : imports) {
        const std::optional<std::wstring> wide = textforms::WideFromUtf8(name);
        if (!wide || IsApiSet(name) || ::GetModuleHandleW(wide->c_str()) != nullptr) {
            continue;
        }
        std::wstring key = *wide;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        if (!seen.insert(key).second) {
            continue;
        }
        // Asked of the system, which reads \\?\ paths as well.
        const auto found = std::find_if(folders.begin(), folders.end(), [&](const auto& folder) {
            const DWORD attributes = ::GetFileAttributesW((folder / *wide).c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        });
        if (found == folders.end()) {
            const std::u8string by = image.filename().u8string();
            return MissingLibrary{name, depth == 0 ? "" : std::string(by.begin(), by.end())};
        }
        if (depth < 8) {
            if (auto below = FindMissingLibrary(*found / *wide, folders, seen, depth + 1)) {
                return below;
            }
        }
    }
    return std::nullopt;
}

// Why a library was "not found" when the file itself is there: one it depends on is missing,
// named as the loader on Linux names it. Empty where no missing library can be made out.
std::string MissingDependencyReason(const std::wstring& plugin) {
    const std::filesystem::path image(plugin);
    std::set<std::wstring> seen;
    const std::optional<MissingLibrary> missing =
        FindMissingLibrary(image, DependencyFolders(image), seen, 0);
    if (!missing) {
        return {};
    }
    const std::string where =
        "', which is not in the plug-in's folder, the program's folder or the system folder";
    if (missing->neededBy.empty()) {
        return "it needs the library '" + missing->name + where;
    }
    return "the library '" + missing->neededBy + "' it needs depends on '" + missing->name + where;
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
        error = ::GetLastError();
        const std::string missing =
            error == ERROR_MOD_NOT_FOUND ? MissingDependencyReason(full) : std::string();
        reason = missing.empty() ? LoadMessage(error, path)
                                 : missing + " (error " + std::to_string(error) + ")";
    }
    return module;
}

// GetProcAddress reads the export table of that one module only.
void* FindOwnEntryPoint(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace LumoCore::Platform
