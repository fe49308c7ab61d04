#include "TestPlatform.h"

#include "PeFile.h"

#include <lumocore/Utf8.h>

#include <windows.h>

#include <malloc.h>
#include <process.h>

#include <atomic>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

namespace testplatform {

namespace {

std::wstring Wide(const std::string& utf8) {
    std::optional<std::wstring> wide = LumoCore::FromUtf8(utf8);
    if (!wide) {
        throw std::invalid_argument("'" + utf8 + "' is not valid UTF-8");
    }
    return std::move(*wide);
}

} // namespace

int ProcessId() {
    return _getpid();
}

std::filesystem::path MakeScratchFolder(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Process id, tick count and counter keep names apart between processes and between calls
        // within one tick.
        const auto folder =
            base / (prefix + std::to_string(ProcessId()) + "-" + std::to_string(GetTickCount64()) +
                    "-" + std::to_string(counter.fetch_add(1)));
        // CreateDirectoryW fails on an existing folder, so success means this call made it and it
        // is empty. Only a name collision is worth another attempt; any other error ends the loop
        // and throws.
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw std::runtime_error("cannot make a scratch folder below " + base.string());
}

void SetEnvironment(const std::string& name, const std::string& value) {
    _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}

void UnsetEnvironment(const std::string& name) {
    // An empty value removes the variable.
    _wputenv_s(Wide(name).c_str(), L"");
}

void* AlignedAllocate(std::size_t alignment, std::size_t size) noexcept {
    // _aligned_malloc takes the size first, the reverse of this function's order, and its memory
    // must go back through _aligned_free, not free.
    return _aligned_malloc(size, alignment);
}

void AlignedRelease(void* p) noexcept {
    _aligned_free(p);
}

// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a full path, hence absolute(). It adds the DLL's own
// folder to the search for the DLLs it depends on.
Library::Library(const std::string& path)
    : m_handle(
          LoadLibraryExW(std::filesystem::absolute(Wide(path)).c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {
    if (m_handle == nullptr) {
        throw std::runtime_error("cannot load " + path + ": error " +
                                 std::to_string(GetLastError()));
    }
}

Library::~Library() {
    FreeLibrary(static_cast<HMODULE>(m_handle));
}

void* Library::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

// Each DLL imports operator new from the C++ runtime DLL; a program's own definition serves only
// the program's code.
bool ReplacedNewReachesLibraries() {
    return false;
}

std::vector<std::string> ExportedNames(const std::string& path) {
    return LumoCore::Platform::PeFile(std::filesystem::path(Wide(path))).ExportNames();
}

// A DLL exports the virtual table and the type info object; the type's name is not exported.
std::vector<std::string> ExportedClassData(const std::string& className) {
    return {"vtable for " + className, "typeinfo for " + className};
}

// The runtime brings its own locales, so nothing is built and m_folder stays empty. setlocale
// returns null for an unknown name and leaves the current locale as it was.
CommaNumericLocale::CommaNumericLocale() {
    m_active = std::setlocale(LC_NUMERIC, "German_Germany.1252") != nullptr;
}

CommaNumericLocale::~CommaNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

const char* CommaNumericLocale::Requirement() {
    return "the C runtime has no German_Germany.1252 locale";
}

} // namespace testplatform
