// UTF-8 encoding, shared by the platform libraries and the bench.
#pragma once

#include <lumocore/LumoCoreExport.h>

#include <cstdint>
#include <string>

namespace LumoCore {

// Appends one code point; a value that is no Unicode scalar value (a surrogate, above
// U+10FFFF) is written as U+FFFD.
LUMOCORE_API void AppendUtf8(std::string& out, std::uint32_t codePoint);

// Wide text of either wchar_t width as UTF-8 (16-bit units as UTF-16); values that are no
// Unicode scalar value become U+FFFD, so a message is always written.
LUMOCORE_API std::string ToUtf8Lossy(const std::wstring& text);

} // namespace LumoCore
