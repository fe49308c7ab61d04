/*
 * Turns text into quoted literals, folds ASCII case and writes numbers in their shortest
 * round-trip form, without depending on the locale.
 */
#include "TextForms.h"

#include <textforms/QuotedText.h>

#include <array>
#include <charconv>

namespace hoops::detail {

std::string Literal(std::string_view text) {
    return textforms::Quoted(text);
}

std::string ShortLiteral(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return Literal(text);
    }
    // Cuts before quoting, so the limit counts source bytes and no escape sequence is split; the
    // result itself can be longer than the limit.
    return Literal(text.substr(0, limit)) + "...";
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = LowerAscii(c);
    }
    return out;
}

namespace {

// Instantiated per type because a float needs fewer digits than the same value widened to double:
// 0.1f gives 0.1, not 0.10000000149011612.
template <class T> std::string Shortest(T value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)ec; // 64 bytes hold every shortest form
    return std::string(buffer.data(), end);
}

} // namespace

std::string ShortestNumber(double value) {
    return Shortest(value);
}
std::string ShortestNumber(float value) {
    return Shortest(value);
}

} // namespace hoops::detail
