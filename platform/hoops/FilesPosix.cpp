// Replacing and opening files on POSIX systems.
//
// A save finds out first what the path names. A regular file (or a name not taken yet) is
// replaced: the bytes go to an unnamed file in the target's folder (O_TMPFILE; a named hidden
// file where the file system has no unnamed ones), which gets the old file's mode and owner,
// is flushed to the disk, given a name and renamed over the target; then the folder is
// flushed. Killed before the rename, the process leaves nothing behind (a named temporary only
// in the two system calls between its naming and the rename). A FIFO, a device or a file
// reached through /proc is written directly (/dev/stdout and /dev/fd/N through the process's
// own descriptor); an existing file in a folder the process may not write is rewritten in
// place.
#include "Files.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace hoops::detail {

namespace {

// A file descriptor, closed on destruction.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            const int error = errno; // what the caller is about to report
            ::close(m_fd);
            errno = error;
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// openat(2), again when a signal interrupts it (opening a FIFO waits for its reader).
Descriptor OpenRetrying(int folder, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(folder, path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return Descriptor(fd);
}

// Writes all bytes; returns 0 or the errno value of the failure.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE instead of killing
// the process with SIGPIPE (the signal is held back for this thread and taken away).
class BrokenPipeAsError {
public:
    BrokenPipeAsError() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous) == 0;
    }
    ~BrokenPipeAsError() {
        if (!m_blocked) {
            return;
        }
        if (!m_wasPending) {
            const timespec now{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    BrokenPipeAsError(const BrokenPipeAsError&) = delete;
    BrokenPipeAsError& operator=(const BrokenPipeAsError&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
    bool m_blocked = false;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Links in /proc (/dev/stdout, /dev/fd/N) are followed by the kernel alone.
constexpr decltype(statfs::f_type) kProcFileSystem = PROC_SUPER_MAGIC;

bool OnProc(int folder) {
    struct statfs system {};
    return ::fstatfs(folder, &system) == 0 && system.f_type == kProcFileSystem;
}

// What a path leads to once the symbolic links at its end are followed: the folder, open, and
// the last name in it. Everything after works relative to the folder (openat and its kin), so
// that a working folder deeper than the longest path the system takes still saves.
struct Resolved {
    Descriptor folder; // O_PATH
    std::string name;
    bool throughProc = false;
};

// Follows the links as the system would, keeping the name of each step, so that the file a
// link points to is the one replaced (not the link). Returns 0 or an errno value.
int Resolve(const std::string& path, Resolved& out) {
    std::string name = path;
    int base = AT_FDCWD; // what a relative name is relative to: the link's folder after a hop
    for (int hop = 0; hop < 40; ++hop) {
        Descriptor folder =
            OpenRetrying(base, FolderOf(name).c_str(), O_PATH | O_DIRECTORY | O_NOCTTY);
        if (!folder.Valid()) {
            return errno;
        }
        out.folder = std::move(folder);
        base = out.folder.Get();
        out.name = LastNameOf(name);
        if (out.name.empty() || out.name == "." || out.name == "..") {
            return EISDIR;
        }
        // Links in /proc (/dev/stdout, /dev/fd/N) name files some process holds open, maybe
        // with no name at all: only the kernel can follow them.
        if (OnProc(base)) {
            out.throughProc = true;
            return 0;
        }
        struct stat info {};
        if (::fstatat(base, out.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(info.st_mode)) {
            return 0;
        }
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(base, out.name.c_str(), target.data(), target.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) >= target.size()) {
            return EAGAIN; // the link changed while it was read
        }
        target.resize(static_cast<std::size_t>(length));
        name = std::move(target);
    }
    return ELOOP;
}

// The hidden name a temporary file gets in the target's folder: short, so that it fits where
// the target's name (up to the longest a folder takes) does.
std::string NewTemporaryName() {
    static std::atomic<unsigned> counter{0};
    return ".hoops-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

#if defined(O_TMPFILE)
bool NoUnnamedFiles(int error) {
    // EISDIR: a kernel without O_TMPFILE reads the flag as O_DIRECTORY.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}
#endif

// Gives the new file the owner, group and mode of the one it replaces. The owner is kept only
// where the process may give it (as root); the group where it is one of the process's.
int KeepOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// The name of a temporary file in its folder while it has one; the file is removed with the
// name unless the name was given up (by the rename that made it the target).
class TemporaryName {
public:
    TemporaryName() = default;
    ~TemporaryName() {
        if (!m_name.empty()) {
            ::unlinkat(m_folder, m_name.c_str(), 0);
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    bool Empty() const { return m_name.empty(); }
    const char* CStr() const { return m_name.c_str(); }
    // A move: cannot fail. The folder stays open for as long as the name is held.
    void Take(int folder, std::string&& name) {
        m_folder = folder;
        m_name = std::move(name);
    }
    void Release() { m_name.clear(); }

private:
    int m_folder = AT_FDCWD;
    std::string m_name;
};

// Flushes a file's data to the disk on a thread of its own each time it is asked to, so that
// the disk works while the rest of the file is being made and the flush at the end finds
// little left to do. The thread starts with the first request; the destructor waits for the
// flush under way and ends it.
class BackgroundFlush {
public:
    BackgroundFlush() = default;
    ~BackgroundFlush() { Finish(); }
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Asks for a flush of what the file holds now. Without a thread to be had, the file
    // is flushed at the end only.
    void Request(int fd) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_requested = true;
        }
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this, fd] { Run(fd); });
            } catch (const std::system_error&) {
                return;
            }
        }
        m_wake.notify_one();
    }

    // Waits for the flushes asked for; returns 0 or the errno value of the first that failed.
    int Finish() {
        if (m_thread.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_finishing = true;
            }
            m_wake.notify_one();
            m_thread.join();
        }
        return m_error;
    }

private:
    void Run(int fd) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_requested || m_finishing; });
            if (!m_requested) {
                return;
            }
            m_requested = false;
            lock.unlock();
            const int error = ::fdatasync(fd) == 0 ? 0 : errno;
            lock.lock();
            if (m_error == 0) {
                m_error = error;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_finishing = false;
    int m_error = 0; // kept: a failed flush may not fail again, though the data is lost
    std::thread m_thread;
};

} // namespace

class ReplacingFile::Platform {
public:
    Platform(const std::string& path, std::string_view kind) : m_path(path), m_kind(kind) {
        if (path.empty()) {
            Fail(ENOENT);
        }
        Resolved target;
        if (const int error = Resolve(path, target)) {
            Fail(error);
        }
        if (target.throughProc) {
            m_folder = std::move(target.folder);
            m_name = std::move(target.name);
            if (!TakeOwnDescriptor()) {
                OpenDirect();
            }
            return;
        }
        m_folder = std::move(target.folder);
        m_name = std::move(target.name);
        struct stat old {};
        if (::fstatat(m_folder.Get(), m_name.c_str(), &old, 0) != 0) {
            if (errno != ENOENT) {
                Fail(errno);
            }
            // The umask applies, as to any new file.
            if (const int error = CreateTemporary(0666)) {
                Fail(error);
            }
            return;
        }
        if (S_ISDIR(old.st_mode)) {
            Fail(EISDIR);
        }
        if (S_ISREG(old.st_mode)) {
            StartReplacing(old);
        } else {
            OpenDirect();
        }
    }

    ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    Way Chosen() const { return m_way; }

    void Write(const char* data, std::size_t size) {
        int error = 0;
        if (m_way == Way::Direct) {
            const BrokenPipeAsError guard;
            error = WriteAll(m_fd.Get(), data, size);
        } else {
            error = WriteAll(m_fd.Get(), data, size);
        }
        if (error) {
            Fail(error);
        }
        m_written += size;
        if (m_way == Way::Replace && m_written - m_flushedUpTo >= kFlushStep) {
            m_flushedUpTo = m_written;
            m_background.Request(m_fd.Get());
        }
    }

    void Replace() {
        if (const int error = m_background.Finish()) {
            Fail(error);
        }
        if (::fsync(m_fd.Get()) != 0) {
            Fail(errno);
        }
        GiveName();
        if (::renameat(m_folder.Get(), m_temporaryName.CStr(), m_folder.Get(), m_name.c_str()) !=
            0) {
            Fail(errno);
        }
        m_temporaryName.Release();
        SyncFolder();
    }

    void RewriteInPlace(std::string_view bytes) {
        if (::lseek(m_fd.Get(), 0, SEEK_SET) != 0) {
            Fail(errno);
        }
        if (const int error = WriteAll(m_fd.Get(), bytes.data(), bytes.size())) {
            Fail(error);
        }
        if (::ftruncate(m_fd.Get(), static_cast<off_t>(bytes.size())) != 0 ||
            ::fsync(m_fd.Get()) != 0) {
            Fail(errno);
        }
    }

    void Close() { m_fd.Reset(); }

private:
    [[noreturn]] void Fail(int error) const {
        ThrowFileError("write", m_kind, m_path, ErrnoReason(error));
    }

    void StartReplacing(const struct stat& old) {
        // The rename would bypass the file's own permissions: replace only what could be
        // opened for writing.
        Descriptor existing = OpenRetrying(m_folder.Get(), m_name.c_str(), O_WRONLY | O_NOCTTY);
        if (!existing.Valid()) {
            Fail(errno);
        }
        const int error = StickyFolderKeeps(old) ? EPERM : CreateTemporary(0600);
        if (error == EACCES || error == EPERM) {
            // The folder takes no new file (or no rename over this one) but the file takes
            // bytes: it is rewritten.
            m_way = Way::InPlace;
            m_fd = std::move(existing);
            return;
        }
        if (error) {
            Fail(error);
        }
        if (const int modeError = KeepOwnerAndMode(m_fd.Get(), old)) {
            Fail(modeError);
        }
    }

    // In a folder with the sticky bit (such as /tmp) only the file's owner, the folder's
    // owner and root may rename over a file.
    bool StickyFolderKeeps(const struct stat& file) const {
        struct stat folder {};
        if (::fstat(m_folder.Get(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) {
            return false;
        }
        const uid_t self = ::geteuid();
        return self != 0 && self != file.st_uid && self != folder.st_uid;
    }

    // A FIFO, a device or a file held open elsewhere takes the bytes as they come.
    void OpenDirect() {
        m_way = Way::Direct;
        m_fd = OpenRetrying(m_folder.Get(), m_name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY);
        if (!m_fd.Valid()) {
            Fail(errno);
        }
    }

    // /dev/stdout, /dev/fd/N: a descriptor of this process open for writing is written
    // through a copy of it, so the bytes go where the process's own output goes, after what
    // it wrote already (a new opening of a file would start at its beginning).
    bool TakeOwnDescriptor() {
        struct stat folder {};
        struct stat own {};
        const std::string& number = m_name;
        if (::fstat(m_folder.Get(), &folder) != 0 || ::stat("/proc/self/fd", &own) != 0 ||
            folder.st_dev != own.st_dev || folder.st_ino != own.st_ino || number.empty() ||
            number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const int fd = std::stoi(number);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            return false;
        }
        m_way = Way::Direct;
        m_fd = Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!m_fd.Valid()) {
            Fail(errno);
        }
        return true;
    }

    // Returns 0 or an errno value; the name of a named temporary file is kept for removal.
    int CreateTemporary(mode_t mode) {
#if defined(O_TMPFILE)
        m_fd = OpenRetrying(m_folder.Get(), ".", O_TMPFILE | O_WRONLY, mode);
        if (m_fd.Valid()) {
            return 0;
        }
        if (!NoUnnamedFiles(errno)) {
            return errno;
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = NewTemporaryName();
            m_fd = OpenRetrying(m_folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
            if (m_fd.Valid()) {
                m_temporaryName.Take(m_folder.Get(), std::move(name));
                return 0;
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }

    // Names an unnamed file, under a name of its own in the target's folder.
    void GiveName() {
        if (!m_temporaryName.Empty()) {
            return;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.Get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = NewTemporaryName();
            int result =
                ::linkat(AT_FDCWD, self.c_str(), m_folder.Get(), name.c_str(), AT_SYMLINK_FOLLOW);
#if defined(AT_EMPTY_PATH)
            if (result != 0 && errno == ENOENT) { // no /proc: the privileged way
                result = ::linkat(m_fd.Get(), "", m_folder.Get(), name.c_str(), AT_EMPTY_PATH);
            }
#endif
            if (result == 0) {
                m_temporaryName.Take(m_folder.Get(), std::move(name));
                return;
            }
            if (errno != EEXIST) {
                Fail(errno);
            }
        }
        Fail(EEXIST);
    }

    // The rename is on the disk only once the folder is.
    void SyncFolder() const {
        Descriptor folder = OpenRetrying(m_folder.Get(), ".", O_RDONLY | O_DIRECTORY);
        if (!folder.Valid()) {
            return; // a folder the process may write but not read: nothing to flush it by
        }
        if (::fsync(folder.Get()) != 0 && errno != EINVAL) {
            Fail(errno);
        }
    }

    std::string m_path; // as the caller gave it, for messages
    std::string m_kind;
    Way m_way = Way::Replace;
    Descriptor m_folder; // the target's folder, links followed (O_PATH)
    std::string m_name;  // the target's name in it
    Descriptor m_fd;
    TemporaryName m_temporaryName;   // while a named temporary file exists (in m_folder)
    std::uint64_t m_written = 0;     // bytes written to the new file
    std::uint64_t m_flushedUpTo = 0; // where the last background flush was asked for
    static constexpr std::uint64_t kFlushStep = std::uint64_t{2} << 20;
    BackgroundFlush m_background; // declared after m_fd: ends before the file is closed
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
    errno = 0;
    InputFile file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        ThrowFileError("read", kind, path, ErrnoReason(errno ? errno : ENOENT));
    }
    return file;
}

} // namespace hoops::detail
