// Wide names and texts as UTF-8, for messages and for comparing plug-in names.
#pragma once

#include <string>

namespace LumoCore::detail {

// Values that are no Unicode scalar value become U+FFFD, so a message is always written.
std::string ToUtf8Lossy(const std::wstring& text);

} // namespace LumoCore::detail
