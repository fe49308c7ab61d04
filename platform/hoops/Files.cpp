// What the platform units for files share: the messages, the order of a replacing file's
// steps and the whole-file save.
#include <hoops/HoopsSystem.h>

#include "Files.h"

#include <textforms/ShownText.h>

#include <stdexcept>
#include <system_error>

namespace hoops {

namespace detail {

void ThrowFileError(std::string_view verb, std::string_view kind, const std::string& path,
                    const std::string& reason) {
    std::string message = "cannot ";
    message.append(verb).append(" the ").append(kind);
    message.append(" \"").append(textforms::ShownText(path)).append("\": ").append(reason);
    throw std::runtime_error(message);
}

std::string ErrnoReason(int error) {
    return std::generic_category().message(error);
}

void ReplacingFile::Write(const char* data, std::size_t size) {
    if (m_committed) {
        throw std::logic_error("a replacing file was written after its commit");
    }
    if (ChosenWay() == Way::InPlace) {
        // Kept until Commit, so that a save given up part way leaves the file as it was.
        m_pending.append(data, size);
        return;
    }
    WriteThrough(data, size);
}

void ReplacingFile::Commit() {
    if (m_committed) {
        throw std::logic_error("a replacing file was committed twice");
    }
    switch (ChosenWay()) {
    case Way::Direct:
        break;
    case Way::InPlace:
        Rewrite(m_pending);
        break;
    case Way::Replace:
        PutInPlace();
        break;
    }
    Close();
    m_committed = true;
}

} // namespace detail

void WriteFileReplacing(const std::string& path, std::string_view bytes, std::string_view kind) {
    detail::ReplacingFile file(path, kind);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

} // namespace hoops
