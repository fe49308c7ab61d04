// Replacing and opening files on Windows.
//
// Names arrive as UTF-8 and go to the system's wide calls as UTF-16 (the narrow calls would
// read them in the ANSI code page). A name the system takes for a device in every folder
// (nul.hmf, COM1.txt) is refused first. A save opens the existing file for writing (what it
// could not open so is refused), then writes the bytes to a hidden file created exclusively in
// the target's folder (the final folder, links followed; for a new file the folder of the full
// path the system makes of the name), made with the old file's hidden and system attributes,
// flushes it and moves it over the target with MoveFileExW, which replaces an existing file and
// returns once the move is on the disk. A file that is no disk file (a console, a pipe named by
// its \\.\pipe\ path) is written directly; an existing file in a folder the process may not
// write is rewritten in place.
#include "Files.h"

#include <winsys/WinSys.h>

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace hoops::detail {

namespace {

// A handle of the system, closed on destruction.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.m_handle, INVALID_HANDLE_VALUE));
        }
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (Valid()) {
            ::CloseHandle(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The UTF-16 form of a UTF-8 name; throws the file error for bytes that are no UTF-8.
std::wstring WideName(std::string_view verb, std::string_view kind, const std::string& path) {
    std::optional<std::wstring> wide = textforms::WideFromUtf8(path);
    if (!wide) {
        ThrowFileError(verb, kind, path, "the name is not valid UTF-8");
    }
    return std::move(*wide);
}

// The errno value of the system errors a user can cause, so that messages read as on other
// platforms ("Permission denied"); 0 for the others.
int ErrnoFor(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return 0;
    }
}

std::string ReasonFor(DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return "the file is in use by another process";
    }
    const int mapped = ErrnoFor(error);
    return mapped ? ErrnoReason(mapped) : winsys::SystemMessage(error);
}

// The device a name stands for where the system maps it to one: "nul.hmf", "COM9.txt" and
// "C:\x\con.hmf" are the devices NUL, COM9 and CON in every folder. Empty for the names of
// files, and for \\.\ and \\?\ paths, which name a device (a pipe, say) on purpose.
std::string DeviceNamed(const std::wstring& wide) {
    if (wide.rfind(L"\\\\.\\", 0) == 0 || wide.rfind(L"\\\\?\\", 0) == 0) {
        return {};
    }
    DWORD error = 0;
    const std::wstring full = winsys::FullPathName(wide, error);
    if (full.rfind(L"\\\\.\\", 0) != 0) {
        return {};
    }
    std::string device = textforms::Utf8FromWideLossy(full.substr(4));
    for (char& c : device) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return device;
}

// Refuses a name that the system maps to a device before anything is opened: the bytes would
// go to the device (or be lost in NUL) and no file be made, or a read wait on the console.
void RefuseDeviceName(std::string_view verb, std::string_view kind, const std::string& path,
                      const std::wstring& wide) {
    const std::string device = DeviceNamed(wide);
    if (!device.empty()) {
        ThrowFileError(verb, kind, path,
                       "Windows takes the name for the device " + device + ", not a file");
    }
}

// The folder of a full path (C:\a\b gives C:\a, C:\b gives C:, \\?\C:\b gives \\?\C:): a
// file's name joined to it with a backslash is a file of that folder.
std::wstring FolderOf(const std::wstring& fullPath) {
    return fullPath.substr(0, fullPath.find_last_of(L"\\/"));
}

// The full name of the file a handle is open on, links followed; empty where the system cannot
// say.
std::wstring FinalName(HANDLE file) {
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(length + 1);
    }
    return {};
}

std::wstring NewTemporaryName(const std::wstring& folder) {
    static std::atomic<unsigned> counter{0};
    return folder + L"\\.hoops-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L".tmp";
}

// The name of a temporary file while it has one; the file is removed with the name unless the
// name was given up (by the move that made it the target). The file's handle must be closed
// before (it is opened without sharing).
class TemporaryName {
public:
    TemporaryName() = default;
    ~TemporaryName() {
        if (!m_name.empty()) {
            ::DeleteFileW(m_name.c_str());
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const wchar_t* CStr() const { return m_name.c_str(); }
    void Take(std::wstring&& name) { m_name = std::move(name); } // a move: cannot fail
    void Release() { m_name.clear(); }

private:
    std::wstring m_name;
};

// The attributes a user sets (hidden, system, archive, not indexed), which a replaced file
// keeps: the new file is made with them.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD KeptAttributesOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || !(info.dwFileAttributes & kKeptAttributes)) {
        return FILE_ATTRIBUTE_NORMAL;
    }
    return info.dwFileAttributes & kKeptAttributes;
}

// Writes all bytes; returns 0 or the system's error.
DWORD WriteAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, data, piece, &written, nullptr)) {
            return ::GetLastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        data += written;
        size -= written;
    }
    return 0;
}

} // namespace

class ReplacingFile::Platform {
public:
    Platform(const std::string& path, std::string_view kind) : m_path(path), m_kind(kind) {
        const std::wstring wide = WideName("write", m_kind, m_path);
        if (wide.empty()) {
            Fail(ERROR_FILE_NOT_FOUND);
        }
        RefuseDeviceName("write", m_kind, m_path, wide);
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            FailWith(ErrnoReason(EISDIR));
        }
        // Said by the attribute too, for systems that would open such a file for an
        // administrator all the same.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            Fail(ERROR_ACCESS_DENIED);
        }

        // The move would bypass the file's own protection: replace only what could be opened
        // for writing.
        Handle existing(::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!existing.Valid()) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                Fail(error);
            }
        }
        if (existing.Valid() && ::GetFileType(existing.Get()) != FILE_TYPE_DISK) {
            m_way = Way::Direct;
            m_file = std::move(existing);
            return;
        }
        StartReplacing(std::move(existing), wide);
    }

    ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    Way Chosen() const { return m_way; }

    void Write(const char* data, std::size_t size) {
        if (const DWORD error = WriteAll(m_file.Get(), data, size)) {
            Fail(error);
        }
    }

    void Replace() {
        if (!::FlushFileBuffers(m_file.Get())) {
            Fail(::GetLastError());
        }
        m_file.Reset(); // the move needs the file closed
        if (!::MoveFileExW(m_temporaryName.CStr(), m_target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Fail(WhyNotMoved(::GetLastError()));
        }
        m_temporaryName.Release();
    }

    void RewriteInPlace(std::string_view bytes) {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(m_file.Get(), start, nullptr, FILE_BEGIN)) {
            Fail(::GetLastError());
        }
        if (const DWORD error = WriteAll(m_file.Get(), bytes.data(), bytes.size())) {
            Fail(error);
        }
        if (!::SetEndOfFile(m_file.Get()) || !::FlushFileBuffers(m_file.Get())) {
            Fail(::GetLastError());
        }
    }

    void Close() { m_file.Reset(); }

private:
    [[noreturn]] void FailWith(const std::string& reason) const {
        ThrowFileError("write", m_kind, m_path, reason);
    }
    [[noreturn]] void Fail(DWORD error) const { FailWith(ReasonFor(error)); }

    // The move is refused (access denied, or no error at all under some emulations) where another
    // process has the target open without sharing its deletion: said so when a handle that
    // could delete it is refused for sharing.
    DWORD WhyNotMoved(DWORD error) const {
        if (error != ERROR_ACCESS_DENIED && error != 0) {
            return error;
        }
        const Handle probe(::CreateFileW(m_target.c_str(), DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.Valid() && ::GetLastError() == ERROR_SHARING_VIOLATION) {
            return ERROR_SHARING_VIOLATION;
        }
        return error != 0 ? error : ERROR_ACCESS_DENIED;
    }

    // existing: the target opened for writing, or no handle when there is no file yet.
    void StartReplacing(Handle existing, const std::wstring& wide) {
        // A new file's folder is known only from its full path: "\\x" is in the root of the
        // working folder's drive, "D:x" in the current folder of drive D.
        DWORD error = 0;
        m_target = existing.Valid() ? FinalName(existing.Get()) : std::wstring();
        if (m_target.empty()) {
            m_target = winsys::FullPathName(wide, error);
        }
        if (m_target.empty()) {
            Fail(error);
        }
        m_folder = FolderOf(m_target);
        error = CreateTemporary(existing.Valid() ? KeptAttributesOf(existing.Get())
                                                 : FILE_ATTRIBUTE_NORMAL);
        if (error == ERROR_ACCESS_DENIED && existing.Valid()) {
            // The folder takes no new file but the file takes bytes: it is rewritten.
            m_way = Way::InPlace;
            m_file = std::move(existing);
            return;
        }
        if (error) {
            Fail(error);
        }
    }

    // Returns 0 or the system's error; CREATE_NEW never opens a file that is there already.
    DWORD CreateTemporary(DWORD attributes) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::wstring name = NewTemporaryName(m_folder);
            m_file.Reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       attributes, nullptr));
            if (m_file.Valid()) {
                m_temporaryName.Take(std::move(name));
                return 0;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return error;
            }
        }
        return ERROR_FILE_EXISTS;
    }

    std::string m_path; // as the caller gave it, for messages
    std::string m_kind;
    Way m_way = Way::Replace;
    std::wstring m_target; // the file replaced, links followed
    std::wstring m_folder;
    TemporaryName m_temporaryName; // declared before the handle: removed after it is closed
    Handle m_file;
};

ReplacingFile::ReplacingFile(const std::string& path, std::string_view kind)
    : m_platform(std::make_unique<Platform>(path, kind)) {}

ReplacingFile::~ReplacingFile() = default;

ReplacingFile::Way ReplacingFile::ChosenWay() const {
    return m_platform->Chosen();
}

void ReplacingFile::WriteThrough(const char* data, std::size_t size) {
    m_platform->Write(data, size);
}

void ReplacingFile::PutInPlace() {
    m_platform->Replace();
}

void ReplacingFile::Rewrite(std::string_view bytes) {
    m_platform->RewriteInPlace(bytes);
}

void ReplacingFile::Close() {
    m_platform->Close();
}

InputFile OpenFileForReading(const std::string& path, std::string_view kind) {
    const std::wstring wide = WideName("read", kind, path);
    RefuseDeviceName("read", kind, path, wide);
    errno = 0;
    InputFile file(::_wfopen(wide.c_str(), L"rb"));
    if (!file) {
        ThrowFileError("read", kind, path, ErrnoReason(errno ? errno : ENOENT));
    }
    return file;
}

} // namespace hoops::detail
