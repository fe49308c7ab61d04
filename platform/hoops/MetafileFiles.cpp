// Metafiles on disk, saved and opened as Files.h says, streamed through the writer's sink and
// the reader's source with their progress reported.
#include <hoops/HoopsSystem.h>

#include "Files.h"
#include "Metafile.h"
#include "Progress.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace hoops {

namespace {

// The writer's bytes into the file that replaces the target, reported as they go, so that the
// hook may stop the save between writes.
class FileSink : public detail::ByteSink {
public:
    FileSink(detail::ReplacingFile& file, detail::ProgressReport& progress)
        : m_file(file), m_progress(progress) {}
    void Write(const char* data, std::size_t size) override {
        m_file.Write(data, size);
        m_progress.Advance(size);
    }

private:
    detail::ReplacingFile& m_file;
    detail::ProgressReport& m_progress;
};

// The file's bytes for the reader, reporting progress as they go.
class FileSource : public detail::ByteSource {
public:
    FileSource(std::FILE* file, const std::string& path, detail::ProgressReport& progress)
        : m_file(file), m_path(path), m_progress(progress) {}
    std::size_t Read(char* data, std::size_t size) override {
        for (;;) {
            errno = 0;
            const std::size_t n = std::fread(data, 1, size, m_file);
            if (n < size && std::ferror(m_file)) {
                if (errno != EINTR) {
                    detail::ThrowFileError("read", "metafile", m_path,
                                           detail::ErrnoReason(errno ? errno : EIO));
                }
                // A signal (Ctrl-C, say) woke a read that waited on a pipe: the hook decides.
                std::clearerr(m_file);
                m_progress.Poll();
            }
            m_progress.Advance(n);
            if (n > 0 || std::feof(m_file)) {
                return n;
            }
        }
    }

    void Poll() override { m_progress.Poll(); }

private:
    std::FILE* m_file;
    const std::string& m_path;
    detail::ProgressReport& m_progress;
};

// The size of a regular file, for the progress report; none for a pipe or a device.
std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    std::error_code error;
    std::u8string utf8(path.size(), u8'\0');
    std::transform(path.begin(), path.end(), utf8.begin(),
                   [](char c) { return static_cast<char8_t>(c); });
    const std::filesystem::path name(utf8);
    if (!std::filesystem::is_regular_file(name, error)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

} // namespace

void WriteMetafile(HC_KEY segment, const std::string& path) {
    if (path.empty()) {
        throw std::runtime_error("cannot write a metafile: the path is empty");
    }
    detail::ProgressReport progress(MetafileProgress::Work::Saving, path, std::nullopt);
    detail::ReplacingFile file(path, "metafile");
    FileSink sink(file, progress);
    detail::WriteMetafileTo(segment, sink);
    file.Commit();
}

void ReadMetafile(HC_KEY segment, const std::string& path) {
    const detail::InputFile file = detail::OpenFileForReading(path, "metafile");
    detail::ProgressReport progress(MetafileProgress::Work::Reading, path, RegularFileSize(path));
    FileSource source(file.get(), path, progress);
    detail::ReadMetafileFrom(segment, source, path);
}

} // namespace hoops
