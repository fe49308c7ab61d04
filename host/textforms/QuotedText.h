// The one rule for showing a text from outside (a name a script gave, a file's bytes) inside a
// message or a trace line: a double-quoted literal with bytes 0x20 to 0x7E as themselves except
// '"' and '\' (escaped with a backslash), every other byte as \xHH (two lowercase hex digits).
// The result is always printable ASCII on one line, whatever the text holds (a NUL, a control
// byte, a cut or invalid UTF-8 sequence), so a message built from it is shown whole and can be
// decoded by any reader.
//
// Header-only on purpose: the graphics system links no other library, and every library that
// writes such messages (the graphics system, the command infrastructure) reaches this one
// header instead of keeping a copy of the rule.
#pragma once

#include <string>
#include <string_view>

namespace textforms {

// Appends the literal form of `text` to `out`.
inline void AppendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte <= 0x7e) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    out += '"';
}

inline std::string Quoted(std::string_view text) {
    std::string out;
    AppendQuoted(out, text);
    return out;
}

} // namespace textforms
