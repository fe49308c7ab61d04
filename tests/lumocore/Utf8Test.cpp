/*
 * Checks FromUtf8 on sequences of one to four bytes and on malformed input, with ToUtf8Lossy
 * bringing good text back to the same bytes. Wide builds the expected text to suit the size of
 * wchar_t.
 */
#include <lumocore/Utf8.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

namespace {

// Text outside the Basic Multilingual Plane takes two units where wchar_t has 16 bits.
std::wstring Wide(char32_t codePoint) {
    if (sizeof(wchar_t) == 2 && codePoint >= 0x10000) {
        // For U+1F333 v is 0xF333: its upper bits, 0x3C, give 0xD83C and its lower ten, 0x333,
        // give 0xDF33.
        const char32_t v = codePoint - 0x10000;
        return {static_cast<wchar_t>(0xD800 + (v >> 10)),
                static_cast<wchar_t>(0xDC00 + (v & 0x3FF))};
    }
    return std::wstring(1, static_cast<wchar_t>(codePoint));
}

TEST(FromUtf8, DecodesEachLengthAndRoundTripsThroughToUtf8Lossy) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xB3";
    const std::optional<std::wstring> wide = LumoCore::FromUtf8(text);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, L"a" + Wide(0xE9) + Wide(0x20AC) + Wide(0x1F333));
    EXPECT_EQ(LumoCore::ToUtf8Lossy(*wide), text);
    // Empty text is valid and gives an empty string, not an empty optional.
    EXPECT_EQ(LumoCore::FromUtf8(""), std::wstring());
}

TEST(FromUtf8, RefusesBytesThatAreNoUtf8AndNamesWhereTheyStart) {
    // The position is where the bad sequence starts, not where it goes wrong: "ok" and a surrogate
    // give 2, though the byte at 3 makes it one. The last text is split into two literals because
    // the letter a would otherwise be read as a further hex digit.
    const struct {
        const char* what;
        std::string text;
        std::size_t badByte;
    } cases[] = {
        {"a continuation byte first", "ab\x80", 2},
        {"a lead byte that never starts a sequence", "\xFF", 0},
        {"an overlong two-byte form", "x\xC0\xAF", 1},
        {"an overlong three-byte form", "\xE0\x80\xAF", 0},
        {"an encoded surrogate", "ok\xED\xA0\x80", 2},
        {"a value above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"a sequence cut short by the end", "\xE2\x82", 0},
        {"a sequence broken by an ASCII byte",
         "\xE2"
         "a\xAC",
         0},
    };
    for (const auto& c : cases) {
        // No case expects 99, so a position that was never written shows up.
        std::size_t bad = 99;
        EXPECT_FALSE(LumoCore::FromUtf8(c.text, &bad)) << c.what;
        EXPECT_EQ(bad, c.badByte) << c.what;
    }
}

} // namespace
