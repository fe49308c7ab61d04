// What the tests need from the system, in one unit per system (TestPlatformPosix.cpp,
// TestPlatformWindows.cpp): process ids, scratch folders, environment variables, aligned memory,
// opening libraries, reading a library's export table and a numeric locale with a decimal comma.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testplatform {

int ProcessId();

// A new, empty folder below the system's temporary folder, its name starting with prefix.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Memory aligned beyond what malloc promises; released only with AlignedRelease.
void* AlignedAllocate(std::size_t alignment, std::size_t size) noexcept;
void AlignedRelease(void* p) noexcept;

// A library opened for the test, closed with the object; throws std::runtime_error when the
// library cannot be opened.
class Library {
public:
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;

private:
    void* m_handle;
};

// Whether a replacement of the global operator new in the test program also serves the
// allocations made inside the libraries it loads.
bool ReplacedNewReachesLibraries();

// The names a library file exports, as the linker wrote them (not demangled); throws
// std::runtime_error when the file cannot be read as a library.
std::vector<std::string> ExportedNames(const std::string& path);

// What the compiler exports along with the members of an exported polymorphic class, demangled
// ("vtable for <name>" and the like).
std::vector<std::string> ExportedClassData(const std::string& className);

// Makes a locale whose decimal separator is a comma the C library's numeric locale for the life
// of the object, when the system has or can build one; back to "C" afterwards.
class CommaNumericLocale {
public:
    CommaNumericLocale();
    ~CommaNumericLocale();
    CommaNumericLocale(const CommaNumericLocale&) = delete;
    CommaNumericLocale& operator=(const CommaNumericLocale&) = delete;

    bool active() const { return m_active; }
    // Why no such locale could be made (when not active).
    static const char* Requirement();

private:
    std::filesystem::path m_folder;
    bool m_active = false;
};

} // namespace testplatform
