/*
 * Turns narrow HOOPS answers into wide text, either as they stand or with commas made into line
 * breaks.
 */
#include "framework/HoopsText.h"

#include <cstdint>

namespace Lumo::HOOPS {

std::wstring WidenHoopsText(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char byte : text) {
        // Bytes are sign-extended to 16 bits: 0x41 stays 0x41, while 0xE9 becomes 0xFFE9.
        const auto value = static_cast<std::int16_t>(static_cast<signed char>(byte));
        wide.push_back(static_cast<wchar_t>(static_cast<std::uint16_t>(value)));
    }
    return wide;
}

std::wstring CommaListToLines(std::string_view text) {
    std::wstring lines;
    std::size_t comma = text.find(',');
    while (comma != std::string_view::npos) {
        lines += WidenHoopsText(text.substr(0, comma));
        lines += L'\n';
        text.remove_prefix(comma + 1);
        comma = text.find(',');
    }
    // Text after the last comma gets no newline.
    if (!text.empty()) {
        lines += WidenHoopsText(text);
    }
    return lines;
}

} // namespace Lumo::HOOPS
