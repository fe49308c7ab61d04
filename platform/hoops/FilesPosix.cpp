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
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hoops::detail {

namespace {

// A file descriptor, closed on destruction.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1) {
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

// open(2), again when a signal interrupts it (opening a FIFO waits for its reader).
Descriptor openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return Descriptor(fd);
}

// Writes all bytes; returns 0 or the errno value of the failure.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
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
        if (!m_blocked)
            return;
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

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool isUnderProc(const std::string& folder) {
    return folder == "/proc" || folder.compare(0, 6, "/proc/") == 0;
}

// What a path leads to once the symbolic links at its end are followed.
struct Resolved {
    std::string folder; // canonical, no links
    std::string file;   // the folder and the last name
    bool throughProc = false;
};

struct MallocFree {
    void operator()(char* memory) const { std::free(memory); }
};

// Follows the links as the system would, keeping the name of each step, so that the file a
// link points to is the one replaced (not the link). Returns 0 or an errno value.
int resolve(const std::string& path, Resolved& out) {
    std::string name = path;
    for (int hop = 0; hop < 40; ++hop) {
        // Freed also when the copy cannot be made.
        const std::unique_ptr<char, MallocFree> canonical(
            ::realpath(folderOf(name).c_str(), nullptr));
        if (!canonical)
            return errno;
        out.folder = canonical.get();
        out.file = joined(out.folder, lastNameOf(name));
        // Links in /proc (/dev/stdout, /dev/fd/N) name files some process holds open, maybe
        // with no name at all: only the kernel can follow them.
        if (isUnderProc(out.folder)) {
            out.throughProc = true;
            return 0;
        }
        struct stat info {};
        if (::lstat(out.file.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode))
            return 0;
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlink(out.file.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) >= target.size())
            return EAGAIN; // the link changed while it was read
        target.resize(static_cast<std::size_t>(length));
        name = target.front() == '/' ? target : joined(out.folder, target);
    }
    return ELOOP;
}

// The hidden name a temporary file gets in the target's folder: short, so that it fits where
// the target's name (up to the longest a folder takes) does.
std::string temporaryName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    return joined(folder, ".hoops-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
                              ".tmp");
}

#if defined(O_TMPFILE)
bool noUnnamedFiles(int error) {
    // EISDIR: a kernel without O_TMPFILE reads the flag as O_DIRECTORY.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}
#endif

// Gives the new file the owner, group and mode of the one it replaces. The owner is kept only
// where the process may give it (as root); the group where it is one of the process's.
int keepOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// The name of a temporary file while it has one; the file is removed with the name unless the
// name was given up (by the rename that made it the target).
class TemporaryName {
public:
    TemporaryName() = default;
    ~TemporaryName() {
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    bool empty() const { return m_name.empty(); }
    const char* c_str() const { return m_name.c_str(); }
    void take(std::string&& name) { m_name = std::move(name); } // a move: cannot fail
    void release() { m_name.clear(); }

private:
    std::string m_name;
};

} // namespace

class ReplacingFile::Platform {
public:
    Platform(const std::string& path, std::string_view kind) : m_path(path), m_kind(kind) {
        if (path.empty())
            fail(ENOENT);
        Resolved target;
        if (const int error = resolve(path, target))
            fail(error);
        if (target.throughProc) {
            if (!takeOwnDescriptor(target))
                openDirect();
            return;
        }
        m_target = target.file;
        m_folder = target.folder;
        struct stat old {};
        if (::stat(m_target.c_str(), &old) != 0) {
            if (errno != ENOENT)
                fail(errno);
            // The umask applies, as to any new file.
            if (const int error = createTemporary(0666))
                fail(error);
            return;
        }
        if (S_ISDIR(old.st_mode))
            fail(EISDIR);
        if (S_ISREG(old.st_mode))
            startReplacing(old);
        else
            openDirect();
    }

    ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    void write(const char* data, std::size_t size) {
        if (m_committed)
            throw std::logic_error("a replacing file was written after its commit");
        if (m_way == Way::InPlace) {
            // Kept until Commit, so that a save given up part way leaves the file as it was.
            m_pending.append(data, size);
            return;
        }
        int error = 0;
        if (m_way == Way::Direct) {
            const BrokenPipeAsError guard;
            error = writeAll(m_fd.get(), data, size);
        } else {
            error = writeAll(m_fd.get(), data, size);
        }
        if (error)
            fail(error);
    }

    void commit() {
        if (m_committed)
            throw std::logic_error("a replacing file was committed twice");
        switch (m_way) {
        case Way::Direct:
            break;
        case Way::InPlace:
            rewriteInPlace();
            break;
        case Way::Replace:
            replace();
            break;
        }
        m_fd.reset();
        m_committed = true;
    }

private:
    enum class Way { Replace, InPlace, Direct };

    [[noreturn]] void fail(int error) const {
        ThrowFileError("write", m_kind, m_path, ErrnoReason(error));
    }

    void startReplacing(const struct stat& old) {
        // The rename would bypass the file's own permissions: replace only what could be
        // opened for writing.
        Descriptor existing = openRetrying(m_target.c_str(), O_WRONLY | O_NOCTTY);
        if (!existing.valid())
            fail(errno);
        const int error = stickyFolderKeeps(old) ? EPERM : createTemporary(0600);
        if (error == EACCES || error == EPERM) {
            // The folder takes no new file (or no rename over this one) but the file takes
            // bytes: it is rewritten.
            m_way = Way::InPlace;
            m_fd = std::move(existing);
            return;
        }
        if (error)
            fail(error);
        if (const int modeError = keepOwnerAndMode(m_fd.get(), old))
            fail(modeError);
    }

    // In a folder with the sticky bit (such as /tmp) only the file's owner, the folder's
    // owner and root may rename over a file.
    bool stickyFolderKeeps(const struct stat& file) const {
        struct stat folder {};
        if (::stat(m_folder.c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0)
            return false;
        const uid_t self = ::geteuid();
        return self != 0 && self != file.st_uid && self != folder.st_uid;
    }

    // A FIFO, a device or a file held open elsewhere takes the bytes as they come.
    void openDirect() {
        m_way = Way::Direct;
        m_fd = openRetrying(m_path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY);
        if (!m_fd.valid())
            fail(errno);
    }

    // /dev/stdout, /dev/fd/N: a descriptor of this process open for writing is written
    // through a copy of it, so the bytes go where the process's own output goes, after what
    // it wrote already (a new opening of a file would start at its beginning).
    bool takeOwnDescriptor(const Resolved& target) {
        const std::string ownFolder = "/proc/" + std::to_string(::getpid()) + "/fd";
        const std::string number = lastNameOf(target.file);
        if (target.folder != ownFolder || number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int fd = std::stoi(number);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            return false;
        m_way = Way::Direct;
        m_fd = Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!m_fd.valid())
            fail(errno);
        return true;
    }

    // Returns 0 or an errno value; the name of a named temporary file is kept for removal.
    int createTemporary(mode_t mode) {
#if defined(O_TMPFILE)
        m_fd = openRetrying(m_folder.c_str(), O_TMPFILE | O_WRONLY, mode);
        if (m_fd.valid())
            return 0;
        if (!noUnnamedFiles(errno))
            return errno;
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporaryName(m_folder);
            m_fd = openRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
            if (m_fd.valid()) {
                m_temporaryName.take(std::move(name));
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    // Names an unnamed file, under a name of its own in the target's folder.
    void giveName() {
        if (!m_temporaryName.empty())
            return;
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporaryName(m_folder);
            int result =
                ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
#if defined(AT_EMPTY_PATH)
            if (result != 0 && errno == ENOENT) // no /proc: the privileged way
                result = ::linkat(m_fd.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
#endif
            if (result == 0) {
                m_temporaryName.take(std::move(name));
                return;
            }
            if (errno != EEXIST)
                fail(errno);
        }
        fail(EEXIST);
    }

    void replace() {
        if (::fsync(m_fd.get()) != 0)
            fail(errno);
        giveName();
        if (::rename(m_temporaryName.c_str(), m_target.c_str()) != 0)
            fail(errno);
        m_temporaryName.release();
        syncFolder();
    }

    // The rename is on the disk only once the folder is.
    void syncFolder() const {
        Descriptor folder = openRetrying(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (!folder.valid())
            return; // a folder the process may write but not read: nothing to flush it by
        if (::fsync(folder.get()) != 0 && errno != EINVAL)
            fail(errno);
    }

    void rewriteInPlace() {
        if (::lseek(m_fd.get(), 0, SEEK_SET) != 0)
            fail(errno);
        if (const int error = writeAll(m_fd.get(), m_pending.data(), m_pending.size()))
            fail(error);
        if (::ftruncate(m_fd.get(), static_cast<off_t>(m_pending.size())) != 0 ||
            ::fsync(m_fd.get()) != 0)
            fail(errno);
    }

    std::string m_path; // as the caller gave it, for messages
    std::string m_kind;
    Way m_way = Way::Replace;
    std::string m_target; // the file replaced, links followed
    std::string m_folder;
    Descriptor m_fd;
    TemporaryName m_temporaryName; // while a named temporary file exists
    std::string m_pending;         // what an in-place rewrite writes at Commit
    bool m_committed = false;
};

ReplacingFile::ReplacingFile(const std::string& path, std::string_view kind)
    : m_platform(std::make_unique<Platform>(path, kind)) {}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::Write(const char* data, std::size_t size) {
    m_platform->write(data, size);
}

void ReplacingFile::Commit() {
    m_platform->commit();
}

InputFile OpenFileForReading(const std::string& path, std::string_view kind) {
    errno = 0;
    InputFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        ThrowFileError("read", kind, path, ErrnoReason(errno ? errno : ENOENT));
    return file;
}

} // namespace hoops::detail
