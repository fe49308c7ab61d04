// LumoCore's UTF-8 calls, exported for the plug-in and the bench: the conversion itself is the
// one of textforms, which the platform's other libraries share.
#include <lumocore/Utf8.h>

#include <textforms/Unicode.h>

namespace LumoCore {

void AppendUtf8(std::string& out, std::uint32_t cp) {
    textforms::AppendUtf8(out, cp);
}

std::string ToUtf8Lossy(const std::wstring& text) {
    return textforms::Utf8FromWideLossy(text);
}

std::optional<std::wstring> FromUtf8(std::string_view text, std::size_t* badByte) {
    return textforms::WideFromUtf8(text, badByte);
}

} // namespace LumoCore
