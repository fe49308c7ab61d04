/*
 * Converts between UTF-8 and wide strings for both sizes of wchar_t, pairing and splitting
 * surrogates where it is 16 bits wide. The two directions treat bad input differently: towards
 * UTF-8 each invalid value becomes U+FFFD, so the conversion goes through, while from UTF-8 the
 * first invalid sequence ends it with no result.
 */
#include <lumocore/Utf8.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace LumoCore {

namespace {

bool IsHighSurrogate(std::uint32_t v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

// Decodes the sequence at text[i], advancing i past it; nothing where it is no UTF-8.
std::optional<std::uint32_t> DecodeOne(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = lead;
    std::size_t extra = 0;
    std::uint32_t least = 0;
    // C0 and C1 could only begin overlong forms, and leads above F4 pass U+10FFFF, so they fall
    // with stray continuation bytes to the last branch. ASCII matches no branch and keeps extra at
    // 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        cp = lead & 0x1FU;
        extra = 1;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        cp = lead & 0x0FU;
        extra = 2;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        cp = lead & 0x07U;
        extra = 3;
        least = 0x10000;
    } else if (lead >= 0x80) {
        return std::nullopt;
    }
    if (text.size() - i <= extra) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0U) != 0x80U) {
            return std::nullopt;
        }
        // For E2 82 AC, cp goes from 2 to 0x82 and then to 0x20AC.
        cp = (cp << 6) | (next & 0x3FU);
    }
    // The least value rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (cp < least || cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
        return std::nullopt;
    }
    i += extra + 1;
    return cp;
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
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a surrogate without
                // its partner goes on alone and becomes U+FFFD.
                v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, v);
    }
    return out;
}

std::optional<std::wstring> FromUtf8(std::string_view text, std::size_t* badByte) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        // On failure badByte receives where the bad sequence starts, even if a later byte of it is
        // the wrong one.
        const std::size_t start = i;
        const std::optional<std::uint32_t> cp = DecodeOne(text, i);
        if (!cp) {
            if (badByte != nullptr) {
                *badByte = start;
            }
            return std::nullopt;
        }
        if (sizeof(wchar_t) == 2 && *cp >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600, whose upper ten bits give D83D and lower ten DE00.
            out += static_cast<wchar_t>(0xD800 + ((*cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(*cp);
        }
    }
    return out;
}

} // namespace LumoCore
