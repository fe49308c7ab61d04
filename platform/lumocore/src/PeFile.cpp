#include "PeFile.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace LumoCore::Platform {

PeFile::PeFile(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    m_path.assign(name.begin(), name.end());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail("cannot be opened");
    }
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto* dos = At<IMAGE_DOS_HEADER>(0);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0) {
        Fail("no DOS header");
    }
    m_ntOffset = static_cast<std::size_t>(dos->e_lfanew);
    const auto* nt = At<IMAGE_NT_HEADERS64>(m_ntOffset);
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        Fail("no 64-bit PE header");
    }
}

std::vector<std::string> PeFile::ExportNames() const {
    std::vector<std::string> names;
    const std::size_t offset = DirectoryOffset(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (offset == 0) {
        return names;
    }
    const auto* directory = At<IMAGE_EXPORT_DIRECTORY>(offset);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        const DWORD nameRva = *At<DWORD>(Offset(directory->AddressOfNames) + i * sizeof(DWORD));
        names.push_back(TextAt(Offset(nameRva)));
    }
    return names;
}

std::vector<std::string> PeFile::ImportNames() const {
    std::vector<std::string> names;
    const std::size_t offset = DirectoryOffset(IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (offset == 0) {
        return names;
    }
    // The descriptors end with one whose name is 0.
    for (std::size_t at = offset;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(at);
        if (descriptor->Name == 0) {
            return names;
        }
        names.push_back(TextAt(Offset(descriptor->Name)));
    }
}

void PeFile::Fail(const char* what) const {
    throw std::runtime_error(m_path + ": " + what);
}

template <typename T> const T* PeFile::At(std::size_t offset) const {
    if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(T)) {
        Fail("truncated");
    }
    return reinterpret_cast<const T*>(m_bytes.data() + offset);
}

std::string PeFile::TextAt(std::size_t offset) const {
    if (offset >= m_bytes.size()) {
        Fail("truncated");
    }
    const char* start = m_bytes.data() + offset;
    const void* end = std::memchr(start, '\0', m_bytes.size() - offset);
    if (end == nullptr) {
        Fail("unterminated name");
    }
    return std::string(start, static_cast<const char*>(end));
}

// The file offset of an address relative to the image, through the section holding it.
std::size_t PeFile::Offset(unsigned long rva) const {
    const auto* nt = At<IMAGE_NT_HEADERS64>(m_ntOffset);
    // The section table follows the optional header, whatever size that declares.
    const std::size_t first = m_ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              nt->FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const auto* section = At<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER));
        if (rva >= section->VirtualAddress &&
            rva < section->VirtualAddress + section->SizeOfRawData) {
            return rva - section->VirtualAddress + section->PointerToRawData;
        }
    }
    Fail("an address outside every section");
}

// The file offset of a data directory's table, or 0 where the image has none (the DOS header
// is at 0).
std::size_t PeFile::DirectoryOffset(int entry) const {
    const auto* nt = At<IMAGE_NT_HEADERS64>(m_ntOffset);
    if (static_cast<DWORD>(entry) >= nt->OptionalHeader.NumberOfRvaAndSizes) {
        return 0;
    }
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[entry];
    return directory.VirtualAddress == 0 ? 0 : Offset(directory.VirtualAddress);
}

} // namespace LumoCore::Platform
