// UTF-8 from wide text of either width: 16-bit units are UTF-16 (surrogate pairs combine),
// 32-bit units are code points. Anything that is no Unicode scalar value, and NUL, is refused.
#pragma once

#include <lumocore/Utf8.h>
#include <orbviz/Utils.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace OrbVizCore::detail {

// Pads to at least four digits and grows when needed: 0x41 gives "U+0041", 0x1F600 gives
// "U+1F600". The largest 32-bit value takes eleven bytes with its terminator, so the buffer holds
// every result.
inline std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
    return text;
}

// The text a TextPositionError holds: a copy of a wide string, nothing for other units.
template <typename Unit>
std::shared_ptr<const std::wstring>
RefusedText([[maybe_unused]] std::basic_string_view<Unit> text) {
    if constexpr (std::is_same_v<Unit, wchar_t>) {
        return std::make_shared<const std::wstring>(text);
    } else {
        return nullptr;
    }
}

// who names the caller in messages; positions count units of the input. A refusal is a
// TextPositionError, holding the text when it is a wide string.
template <typename Unit>
std::string WideToUtf8(std::basic_string_view<Unit> text, const char* who) {
    static_assert(sizeof(Unit) == 2 || sizeof(Unit) == 4, "16- or 32-bit units only");
    auto refuse = [who, text](const std::string& what, std::size_t position) {
        return TextPositionError(
            who, "position " + std::to_string(position) + " of the text holds " + what, position,
            RefusedText(text));
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = 0;
        if constexpr (sizeof(Unit) == 2) {
            cp = static_cast<std::uint16_t>(text[i]);
        } else {
            cp = static_cast<std::uint32_t>(text[i]);
        }
        if (cp == 0) {
            throw refuse("a NUL character", i);
        }
        const bool high = cp >= 0xD800 && cp <= 0xDBFF;
        const bool low = cp >= 0xDC00 && cp <= 0xDFFF;
        if constexpr (sizeof(Unit) == 2) {
            if (high) {
                const std::uint32_t next =
                    i + 1 < text.size() ? static_cast<std::uint16_t>(text[i + 1]) : 0;
                if (next < 0xDC00 || next > 0xDFFF) {
                    throw refuse("a high surrogate " + Hex(cp) + " without its low half", i);
                }
                cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                LumoCore::AppendUtf8(out, cp);
                ++i;
                continue;
            }
            if (low) {
                throw refuse("a low surrogate " + Hex(cp) + " without its high half", i);
            }
        } else {
            if (high || low) {
                throw refuse("the surrogate value " + Hex(cp) + ", which is no character", i);
            }
            if (cp > 0x10FFFF) {
                char value[16];
                std::snprintf(value, sizeof value, "0x%X", static_cast<unsigned>(cp));
                throw refuse(std::string("the value ") + value + ", above U+10FFFF", i);
            }
        }
        LumoCore::AppendUtf8(out, cp);
    }
    return out;
}

} // namespace OrbVizCore::detail
