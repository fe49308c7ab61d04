// Replacing and opening files on Windows.
//
// Names arrive as UTF-8 and go to the system's wide calls as UTF-16 (the narrow calls would
// read them in the ANSI code page). A save opens the existing file for writing first (what it
// could not open so is refused), then writes the bytes to a hidden file created exclusively in
// the target's folder (the final folder, links followed), flushes it and moves it over the
// target with MoveFileExW, which replaces an existing file and returns once the move is on the
// disk. A file that is no disk file (a console, a pipe, NUL) is written directly; an existing
// file in a folder the process may not write is rewritten in place.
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
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_handle, INVALID_HANDLE_VALUE));
        return *this;
    }

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid())
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The UTF-16 form of a UTF-8 name; false for bytes that are no UTF-8.
bool toWide(const std::string& utf8, std::wstring& wide) {
    std::optional<std::wstring> converted = textforms::WideFromUtf8(utf8);
    if (!converted) {
        return false;
    }
    wide = std::move(*converted);
    return true;
}

// The errno value of the system errors a user can cause, so that messages read as on other
// platforms ("Permission denied"); 0 for the others.
int errnoFor(DWORD error) {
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

std::string reasonFor(DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return "the file is in use by another process";
    const int mapped = errnoFor(error);
    return mapped ? ErrnoReason(mapped) : winsys::SystemMessage(error);
}

// The device a name stands for where the system maps it to one: "nul.hmf", "COM9.txt" and
// "C:\x\con.hmf" are the devices NUL, COM9 and CON in every folder. Empty for the names of
// files, and for \\.\ and \\?\ paths, which name a device (a pipe, say) on purpose.
std::string deviceNamed(const std::wstring& wide) {
    if (wide.rfind(L"\\\\.\\", 0) == 0 || wide.rfind(L"\\\\?\\", 0) == 0)
        return {};
    DWORD error = 0;
    const std::wstring full = winsys::FullPathName(wide, error);
    if (full.rfind(L"\\\\.\\", 0) != 0)
        return {};
    std::string device = textforms::Utf8FromWideLossy(full.substr(4));
    for (char& c : device)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return device;
}

// Refuses a name that the system maps to a device before anything is opened: the bytes would
// go to the device (or be lost in NUL) and no file be made, or a read wait on the console.
void refuseDeviceName(std::string_view verb, std::string_view kind, const std::string& path,
                      const std::wstring& wide) {
    const std::string device = deviceNamed(wide);
    if (!device.empty())
        ThrowFileError(verb, kind, path,
                       "Windows takes the name for the device " + device + ", not a file");
}

// The folder of a full path (C:\a\b gives C:\a, C:\b gives C:, \\?\C:\b gives \\?\C:): a
// file's name joined to it with a backslash is a file of that folder.
std::wstring folderOf(const std::wstring& fullPath) {
    return fullPath.substr(0, fullPath.find_last_of(L"\\/"));
}

// The full name of the file a handle is open on, links followed; empty where the system cannot
// say.
std::wstring finalName(HANDLE file) {
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(length + 1);
    }
    return {};
}

std::wstring temporaryName(const std::wstring& folder) {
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
        if (!m_name.empty())
            ::DeleteFileW(m_name.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const wchar_t* c_str() const { return m_name.c_str(); }
    void take(std::wstring&& name) { m_name = std::move(name); } // a move: cannot fail
    void release() { m_name.clear(); }

private:
    std::wstring m_name;
};

// The attributes a user sets (hidden, system, archive, not indexed), which a replaced file
// keeps: the new file is made with them.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD keptAttributesOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || !(info.dwFileAttributes & kKeptAttributes))
        return FILE_ATTRIBUTE_NORMAL;
    return info.dwFileAttributes & kKeptAttributes;
}

// Writes all bytes; returns 0 or the system's error.
DWORD writeAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, data, piece, &written, nullptr))
            return ::GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        data += written;
        size -= written;
    }
    return 0;
}

} // namespace

class ReplacingFile::Platform {
public:
    Platform(const std::string& path, std::string_view kind) : m_path(path), m_kind(kind) {
        std::wstring wide;
        if (!toWide(path, wide))
            ThrowFileError("write", m_kind, m_path, "the name is not valid UTF-8");
        if (wide.empty())
            fail(ERROR_FILE_NOT_FOUND);
        refuseDeviceName("write", m_kind, m_path, wide);
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            failWith(ErrnoReason(EISDIR));
        // Said by the attribute too, for systems that would open such a file for an
        // administrator all the same.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            fail(ERROR_ACCESS_DENIED);

        // The move would bypass the file's own protection: replace only what could be opened
        // for writing.
        Handle existing(::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!existing.valid()) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND)
                fail(error);
        }
        if (existing.valid() && ::GetFileType(existing.get()) != FILE_TYPE_DISK) {
            m_way = Way::Direct;
            m_file = std::move(existing);
            return;
        }
        startReplacing(std::move(existing), wide);
    }

    ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    Way chosen() const { return m_way; }

    void write(const char* data, std::size_t size) {
        if (const DWORD error = writeAll(m_file.get(), data, size))
            fail(error);
    }

    void replace() {
        if (!::FlushFileBuffers(m_file.get()))
            fail(::GetLastError());
        m_file.reset(); // the move needs the file closed
        if (!::MoveFileExW(m_temporaryName.c_str(), m_target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail(whyNotMoved(::GetLastError()));
        m_temporaryName.release();
    }

    void rewriteInPlace(std::string_view bytes) {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(m_file.get(), start, nullptr, FILE_BEGIN))
            fail(::GetLastError());
        if (const DWORD error = writeAll(m_file.get(), bytes.data(), bytes.size()))
            fail(error);
        if (!::SetEndOfFile(m_file.get()) || !::FlushFileBuffers(m_file.get()))
            fail(::GetLastError());
    }

    void close() { m_file.reset(); }

private:
    [[noreturn]] void failWith(const std::string& reason) const {
        ThrowFileError("write", m_kind, m_path, reason);
    }
    [[noreturn]] void fail(DWORD error) const { failWith(reasonFor(error)); }

    // The move is refused (access denied, or no error at all under some emulations) where another
    // process has the target open without sharing its deletion: said so when a handle that
    // could delete it is refused for sharing.
    DWORD whyNotMoved(DWORD error) const {
        if (error != ERROR_ACCESS_DENIED && error != 0)
            return error;
        const Handle probe(::CreateFileW(m_target.c_str(), DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION)
            return ERROR_SHARING_VIOLATION;
        return error != 0 ? error : ERROR_ACCESS_DENIED;
    }

    // existing: the target opened for writing, or no handle when there is no file yet.
    void startReplacing(Handle existing, const std::wstring& wide) {
        // A new file's folder is known only from its full path: "\\x" is in the root of the
        // working folder's drive, "D:x" in the current folder of drive D.
        DWORD error = 0;
        m_target = existing.valid() ? finalName(existing.get()) : std::wstring();
        if (m_target.empty())
            m_target = winsys::FullPathName(wide, error);
        if (m_target.empty())
            fail(error);
        m_folder = folderOf(m_target);
        error = createTemporary(existing.valid() ? keptAttributesOf(existing.get())
                                                 : FILE_ATTRIBUTE_NORMAL);
        if (error == ERROR_ACCESS_DENIED && existing.valid()) {
            // The folder takes no new file but the file takes bytes: it is rewritten.
            m_way = Way::InPlace;
            m_file = std::move(existing);
            return;
        }
        if (error)
            fail(error);
    }

    // Returns 0 or the system's error; CREATE_NEW never opens a file that is there already.
    DWORD createTemporary(DWORD attributes) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::wstring name = temporaryName(m_folder);
            m_file.reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       attributes, nullptr));
            if (m_file.valid()) {
                m_temporaryName.take(std::move(name));
                return 0;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return error;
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
    return m_platform->chosen();
}

void ReplacingFile::WriteThrough(const char* data, std::size_t size) {
    m_platform->write(data, size);
}

void ReplacingFile::PutInPlace() {
    m_platform->replace();
}

void ReplacingFile::Rewrite(std::string_view bytes) {
    m_platform->rewriteInPlace(bytes);
}

void ReplacingFile::Close() {
    m_platform->close();
}

InputFile OpenFileForReading(const std::string& path, std::string_view kind) {
    std::wstring wide;
    if (!toWide(path, wide))
        ThrowFileError("read", kind, path, "the name is not valid UTF-8");
    refuseDeviceName("read", kind, path, wide);
    errno = 0;
    InputFile file(::_wfopen(wide.c_str(), L"rb"));
    if (!file)
        ThrowFileError("read", kind, path, ErrnoReason(errno ? errno : ENOENT));
    return file;
}

} // namespace hoops::detail
