// The tables of a Windows image file (a DLL or a program) that the plug-in loader reads to say
// why a library does not load; the tests read its export table with it too. Windows only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace LumoCore::Platform {

// A 64-bit PE image file read whole, its headers checked before any offset in them is used;
// the constructor and the readers throw std::runtime_error "<path>: <what is wrong>" for a file
// that is no such image or is cut short.
class PeFile {
public:
    explicit PeFile(const std::filesystem::path& path);

    // The names of the functions and data the image exports.
    std::vector<std::string> ExportNames() const;
    // The names of the DLLs the image imports from as it is loaded (delay-loaded ones not).
    std::vector<std::string> ImportNames() const;

private:
    [[noreturn]] void Fail(const char* what) const;
    template <typename T> const T* At(std::size_t offset) const;
    std::string TextAt(std::size_t offset) const;
    std::size_t Offset(unsigned long rva) const;
    std::size_t DirectoryOffset(int entry) const;

    std::string m_path;
    std::vector<char> m_bytes;
    std::size_t m_ntOffset = 0;
};

} // namespace LumoCore::Platform
