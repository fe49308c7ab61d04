// UTF-8 and the wide text of the system (UTF-16 where wchar_t has 16 bits, UTF-32 where it has
// 32): the one conversion between them, header-only so that every library and program can
// share it without a link (LumoCore's Utf8.h and the Windows units of the platform call it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textforms {

namespace unicode_detail {

inline bool IsHighSurrogate(std::uint32_t v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
inline bool IsLowSurrogate(std::uint32_t v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

// Decodes the sequence at text[i], advancing i past it; nothing where it is no UTF-8.
inline std::optional<std::uint32_t> DecodeOne(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = lead;
    std::size_t extra = 0;
    std::uint32_t least = 0;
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
        cp = (cp << 6) | (next & 0x3FU);
    }
    if (cp < least || cp > 0x10FFFF || IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
        return std::nullopt;
    }
    i += extra + 1;
    return cp;
}

// The value of the wide character at text[i], advancing i past it (past both units of a
// surrogate pair); a lone surrogate is returned as it is.
inline std::uint32_t WideOne(std::wstring_view text, std::size_t& i) {
    std::uint32_t v = static_cast<std::uint32_t>(text[i]);
    ++i;
    if constexpr (sizeof(wchar_t) == 2) {
        v &= 0xFFFF;
        if (IsHighSurrogate(v) && i < text.size() &&
            IsLowSurrogate(static_cast<std::uint32_t>(text[i]) & 0xFFFF)) {
            const std::uint32_t low = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
    }
    return v;
}

inline bool IsScalarValue(std::uint32_t v) {
    return v <= 0x10FFFF && !IsHighSurrogate(v) && !IsLowSurrogate(v);
}

} // namespace unicode_detail

// Appends one code point; a value that is no Unicode scalar value (a surrogate, above
// U+10FFFF) is written as U+FFFD.
inline void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (!unicode_detail::IsScalarValue(cp)) {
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

// Wide text as UTF-8; values that are no Unicode scalar value (lone surrogates among them)
// become U+FFFD, so that a message is always written.
inline std::string Utf8FromWideLossy(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        AppendUtf8(out, unicode_detail::WideOne(text, i));
    }
    return out;
}

// Wide text as UTF-8; nothing where a value is no Unicode scalar value (a lone surrogate), and
// badUnit, when given, is set to its offset in wide characters.
inline std::optional<std::string> Utf8FromWide(std::wstring_view text,
                                               std::size_t* badUnit = nullptr) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const std::uint32_t cp = unicode_detail::WideOne(text, i);
        if (!unicode_detail::IsScalarValue(cp)) {
            if (badUnit != nullptr) {
                *badUnit = start;
            }
            return std::nullopt;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// The wide form of UTF-8 text. Bytes that are no UTF-8 (overlong forms and surrogates
// included) give nothing, and badByte, when given, is set to the offset of the sequence they
// start.
inline std::optional<std::wstring> WideFromUtf8(std::string_view text,
                                                std::size_t* badByte = nullptr) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const std::optional<std::uint32_t> cp = unicode_detail::DecodeOne(text, i);
        if (!cp) {
            if (badByte != nullptr) {
                *badByte = start;
            }
            return std::nullopt;
        }
        if (sizeof(wchar_t) == 2 && *cp >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((*cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(*cp);
        }
    }
    return out;
}

} // namespace textforms
