// UTF-8 encoding, shared by the platform libraries and the bench.
#pragma once

#include <lumocore/LumoCoreExport.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LumoCore {

// Appends one code point; a value that is no Unicode scalar value (a surrogate, above
// U+10FFFF) is written as U+FFFD.
LUMOCORE_API void AppendUtf8(std::string& out, std::uint32_t codePoint);

// Wide text of either wchar_t width as UTF-8 (16-bit units as UTF-16); values that are no
// Unicode scalar value become U+FFFD, so a message is always written.
LUMOCORE_API std::string ToUtf8Lossy(const std::wstring& text);

// The wide form of UTF-8 text (UTF-16 where wchar_t has 16 bits). Bytes that are no UTF-8
// (overlong forms and surrogates included) give nothing, and badByte, when given, is set to the
// offset of the sequence they start.
LUMOCORE_API std::optional<std::wstring> FromUtf8(std::string_view text,
                                                  std::size_t* badByte = nullptr);

} // namespace LumoCore
