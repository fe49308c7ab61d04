/*
 * Implements the test support on the Win32 API and the C runtime. Library paths and environment
 * strings arrive as UTF-8 and are converted to wide strings, with invalid UTF-8 thrown as
 * std::invalid_argument. Export names come from parsing the DLL file itself, without loading it:
 * the constructor checks the headers, then each address in the export table is turned into a file
 * offset and bounds-checked before it is read. The numeric locale and the environment belong to
 * the whole process, so tests that change them affect each other.
 */
#include "TestPlatform.h"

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

// A PE image file read whole, with its headers checked before any offset in them is used.
class PeFile {
public:
    // A file that can't be opened leaves m_bytes empty, so the first At reports it as truncated.
    // m_nt points into m_bytes, which therefore must not change after construction.
    explicit PeFile(const std::string& path) : m_path(path) {
        std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto* dos = At<IMAGE_DOS_HEADER>(0);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
            Fail("no DOS header");
        }
        // e_lfanew is signed; a negative value turns into a huge offset here, which At refuses.
        m_ntOffset = static_cast<std::size_t>(dos->e_lfanew);
        m_nt = At<IMAGE_NT_HEADERS64>(m_ntOffset);
        if (m_nt->Signature != IMAGE_NT_SIGNATURE ||
            m_nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            Fail("no 64-bit PE header");
        }
    }

    std::vector<std::string> ExportNames() const {
        const IMAGE_DATA_DIRECTORY& entry =
            m_nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        std::vector<std::string> names;
        // An image without an export table has address zero here, which gives an empty list and
        // not an error.
        if (entry.VirtualAddress == 0) {
            return names;
        }
        const auto* directory = At<IMAGE_EXPORT_DIRECTORY>(Offset(entry.VirtualAddress));
        for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
            // AddressOfNames leads to an array of 32-bit addresses, each leading to a name. Both
            // steps need their own conversion to a file offset; entry 3 lies 12 bytes into the
            // array.
            const DWORD nameRva = *At<DWORD>(Offset(directory->AddressOfNames) + i * sizeof(DWORD));
            names.push_back(TextAt(Offset(nameRva)));
        }
        return names;
    }

private:
    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error(m_path + ": " + what);
    }

    template <typename T> const T* At(std::size_t offset) const {
        // Comparing what is left after offset avoids an overflow in offset + sizeof(T), and the
        // first test keeps the subtraction from wrapping. In a 100-byte file, a 4-byte T at offset
        // 98 is refused, as only 2 bytes remain.
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(T)) {
            Fail("truncated");
        }
        return reinterpret_cast<const T*>(m_bytes.data() + offset);
    }

    std::string TextAt(std::size_t offset) const {
        if (offset >= m_bytes.size()) {
            Fail("truncated");
        }
        const char* start = m_bytes.data() + offset;
        // The search stops at the end of the file's bytes, so a name without its terminator is
        // reported and not read past the buffer.
        const void* end = std::memchr(start, '\0', m_bytes.size() - offset);
        if (end == nullptr) {
            Fail("unterminated name");
        }
        return std::string(start, static_cast<const char*>(end));
    }

    // The file offset of an address relative to the image, through the section holding it.
    std::size_t Offset(DWORD rva) const {
        // The section table follows the optional header, whatever size that declares.
        const std::size_t first = m_ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                  m_nt->FileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < m_nt->FileHeader.NumberOfSections; ++i) {
            const auto* section =
                At<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER));
            // Only the part of a section stored in the file counts. With VirtualAddress 0x2000,
            // SizeOfRawData 0x400 and PointerToRawData 0x600, address 0x2010 becomes offset 0x610,
            // while 0x2400 is outside.
            if (rva >= section->VirtualAddress &&
                rva < section->VirtualAddress + section->SizeOfRawData) {
                return rva - section->VirtualAddress + section->PointerToRawData;
            }
        }
        Fail("an address outside every section");
    }

    std::string m_path;
    std::vector<char> m_bytes;
    std::size_t m_ntOffset = 0;
    const IMAGE_NT_HEADERS64* m_nt = nullptr;
};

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
    return PeFile(path).ExportNames();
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
