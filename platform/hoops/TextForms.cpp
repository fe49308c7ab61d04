#include "TextForms.h"

#include <array>
#include <charconv>

namespace hoops::detail {

std::string Literal(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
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
    return out;
}

std::string ShortLiteral(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return Literal(text);
    return Literal(text.substr(0, limit)) + "...";
}

namespace {

template <class T> std::string shortest(T value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)ec; // 64 bytes hold every shortest form
    return std::string(buffer.data(), end);
}

} // namespace

std::string ShortestNumber(double value) {
    return shortest(value);
}
std::string ShortestNumber(float value) {
    return shortest(value);
}

} // namespace hoops::detail
