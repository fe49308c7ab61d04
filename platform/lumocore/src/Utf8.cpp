#include <lumocore/Utf8.h>

#include <cstdint>

namespace LumoCore {

namespace {

bool IsHighSurrogate(std::uint32_t v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

} // namespace

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (IsHighSurrogate(cp) || IsLowSurrogate(cp) || cp > 0x10FFFF) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string ToUtf8Lossy(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t v = static_cast<std::uint32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            v &= 0xFFFF;
            if (IsHighSurrogate(v) && i + 1 < text.size() &&
                IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF)) {
                const std::uint32_t low = static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF;
                v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, v);
    }
    return out;
}

} // namespace LumoCore
