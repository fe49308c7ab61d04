// What the platform units for files share: the messages and the whole-file save.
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

} // namespace detail

void WriteFileReplacing(const std::string& path, std::string_view bytes, std::string_view kind) {
    detail::ReplacingFile file(path, kind);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

} // namespace hoops
