// Metafiles on disk. A save writes a temporary file beside the target and renames it over the
// target, so that the target is either the old file or the whole new one.
#include <hoops/HoopsSystem.h>

#include "Metafile.h"
#include "Progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define HOOPS_GETPID _getpid
#else
#include <unistd.h>
#define HOOPS_GETPID getpid
#endif

namespace hoops {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string reason(int error) {
    return std::generic_category().message(error);
}

[[noreturn]] void writeFailure(const std::string& path, int error) {
    throw std::runtime_error("cannot write the metafile \"" + path + "\": " + reason(error));
}

// Removes the temporary file unless the save went through.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_kept)
            std::remove(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};

// In the target's folder, under a short name of its own: the target's name with a suffix
// could pass the longest name a folder takes while the target's name does not.
std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + ".hmf-" + std::to_string(HOOPS_GETPID()) + "-" + std::to_string(++counter) +
           ".tmp";
}

// The writer's bytes into the open file.
class FileSink : public detail::ByteSink {
public:
    FileSink(std::FILE* file, const std::string& path) : m_file(file), m_path(path) {}
    void write(const char* data, std::size_t size) override {
        errno = 0;
        if (std::fwrite(data, 1, size, m_file) != size)
            writeFailure(m_path, errno ? errno : EIO);
    }

private:
    std::FILE* m_file;
    const std::string& m_path;
};

// Passes the bytes on and reports them, so that the hook may stop the save between writes.
class ReportingSink : public detail::ByteSink {
public:
    ReportingSink(detail::ByteSink& next, detail::ProgressReport& progress)
        : m_next(next), m_progress(progress) {}
    void write(const char* data, std::size_t size) override {
        m_next.write(data, size);
        m_progress.Advance(size);
    }

private:
    detail::ByteSink& m_next;
    detail::ProgressReport& m_progress;
};

// The file's bytes for the reader, reporting progress as they go.
class FileSource : public detail::ByteSource {
public:
    FileSource(std::FILE* file, const std::string& path, detail::ProgressReport& progress)
        : m_file(file), m_path(path), m_progress(progress) {}
    std::size_t read(char* data, std::size_t size) override {
        for (;;) {
            errno = 0;
            const std::size_t n = std::fread(data, 1, size, m_file);
            if (n < size && std::ferror(m_file)) {
                if (errno != EINTR)
                    throw std::runtime_error("cannot read the metafile \"" + m_path +
                                             "\": " + reason(errno ? errno : EIO));
                // A signal (Ctrl-C, say) woke a read that waited on a pipe: the hook decides.
                std::clearerr(m_file);
                m_progress.Poll();
            }
            m_progress.Advance(n);
            if (n > 0 || std::feof(m_file))
                return n;
        }
    }

private:
    std::FILE* m_file;
    const std::string& m_path;
    detail::ProgressReport& m_progress;
};

// The size of a regular file, for the progress report; none for a pipe or a device.
std::optional<std::uint64_t> regularFileSize(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

} // namespace

void WriteMetafile(HC_KEY segment, const std::string& path) {
    if (path.empty())
        throw std::runtime_error("cannot write a metafile: the path is empty");
    detail::ProgressReport progress(MetafileProgress::Work::Saving, path, std::nullopt);
    errno = 0;
    File probe;
    std::string name;
    // "x": never open a file that is there already.
    for (int attempt = 0; attempt < 100 && !probe; ++attempt) {
        name = temporaryName(path);
        errno = 0;
        probe.reset(std::fopen(name.c_str(), "wbx"));
        if (!probe && errno != EEXIST)
            writeFailure(path, errno);
    }
    if (!probe)
        writeFailure(path, EEXIST);
    // The file exists from here: the guard takes the name without allocating (a copy could
    // fail and leave the file behind).
    TemporaryFile temporary(std::move(name));
    File file = std::move(probe);

    FileSink fileSink(file.get(), path);
    ReportingSink sink(fileSink, progress);
    detail::WriteMetafileTo(segment, sink);
    errno = 0;
    if (std::fflush(file.get()) != 0)
        writeFailure(path, errno ? errno : EIO);
    errno = 0;
    if (std::fclose(file.release()) != 0)
        writeFailure(path, errno ? errno : EIO);
    errno = 0;
    if (std::rename(temporary.path().c_str(), path.c_str()) != 0)
        writeFailure(path, errno ? errno : EIO);
    temporary.keep();
}

void ReadMetafile(HC_KEY segment, const std::string& path) {
    errno = 0;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error("cannot read the metafile \"" + path +
                                 "\": " + reason(errno ? errno : ENOENT));
    detail::ProgressReport progress(MetafileProgress::Work::Reading, path, regularFileSize(path));
    FileSource source(file.get(), path, progress);
    detail::ReadMetafileFrom(segment, source, path);
}

} // namespace hoops
