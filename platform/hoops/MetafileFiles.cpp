// Metafiles on disk, saved and opened as Files.h says.
#include <hoops/HoopsSystem.h>

#include "Files.h"
#include "Metafile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

namespace hoops {

void WriteMetafile(HC_KEY segment, const std::string& path) {
    if (path.empty())
        throw std::runtime_error("cannot write a metafile: the path is empty");
    const std::string text = WriteMetafileText(segment);
    detail::ReplacingFile file(path, "metafile");
    file.Write(text.data(), text.size());
    file.Commit();
}

void ReadMetafile(HC_KEY segment, const std::string& path) {
    const detail::InputFile file = detail::OpenFileForReading(path, "metafile");
    std::string text;
    char buffer[65536];
    const std::string_view header = detail::kMetafileHeader;
    bool headerSeen = false;
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        // A source that does not start as a metafile is refused as soon as that shows, not
        // read to its end (which for a device such as /dev/zero never comes).
        if (!headerSeen) {
            const std::size_t known = std::min(text.size(), header.size());
            if (std::string_view(text).substr(0, known) != header.substr(0, known))
                break;
            headerSeen = known == header.size();
        }
        if (n < sizeof buffer) {
            if (std::ferror(file.get()))
                detail::ThrowFileError("read", "metafile", path,
                                       detail::ErrnoReason(errno ? errno : EIO));
            break;
        }
    }
    ReadMetafileText(segment, text, path);
}

} // namespace hoops
