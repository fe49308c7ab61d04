// Text from the graphics system as the script sees it.
#pragma once

#include <string>
#include <string_view>

namespace Lumo::HOOPS {

// One wide character per byte, no code-page conversion: the byte read as a signed 8-bit number
// and taken as a 16-bit value, so bytes 0x80..0xFF give 0xFF80..0xFFFF whatever the width of
// wchar_t.
std::wstring WidenHoopsText(std::string_view text);

// One line per comma-separated piece, widened: every piece but the last is followed by "\n";
// the last is added only when it is not empty.
std::wstring CommaListToLines(std::string_view text);

} // namespace Lumo::HOOPS
