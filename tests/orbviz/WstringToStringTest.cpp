#include "WideToUtf8.h"

#include <orbviz/Utils.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using OrbVizCore::Utils;
using OrbVizCore::detail::WideToUtf8;

TEST(WstringToString, ConvertsToUtf8) {
    struct Case {
        std::wstring text;
        std::string utf8;
    };
    // The rows sit on the borders between encoded lengths: U+07FF is the last character of two
    // bytes (DF BF) and U+0800 the first of three (E0 A0 80).
    const Case cases[] = {
        {L"", ""},
        {L"anti-alias = (lines = on)", "anti-alias = (lines = on)"},
        {L"\u007F", "\x7F"},
        {L"\u00E9", "\xC3\xA9"}, // two bytes
        {L"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {L"\u20AC", "\xE2\x82\xAC"}, // three bytes
        {L"\uFFFD\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBF"},
        {L"\U0001F600",
         "\xF0\x9F\x98\x80"}, // four bytes, a surrogate pair where wchar_t is 16 bits
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utils::WstringToString(c.text), c.utf8);
    }
}

// Nothing is cut silently: a NUL or a value that is no character is refused where it stands.
TEST(WstringToString, RefusesWhatIsNoTextNamingThePosition) {
    struct Case {
        std::wstring text;
        std::string message;
    };
    std::vector<Case> cases = {
        {std::wstring(L"ab\0c", 4),
         "WstringToString: position 2 of the text holds a NUL character"},
        {std::wstring(1, L'\0'), "WstringToString: position 0 of the text holds a NUL character"},
    };
    if constexpr (sizeof(wchar_t) == 4) {
        cases.push_back({std::wstring{L'x', static_cast<wchar_t>(0xD800)},
                         "WstringToString: position 1 of the text holds the surrogate value "
                         "U+D800, which is no character"});
        cases.push_back(
            {std::wstring{static_cast<wchar_t>(0x110000)},
             "WstringToString: position 0 of the text holds the value 0x110000, above U+10FFFF"});
        cases.push_back(
            {std::wstring{L'a', L'b', static_cast<wchar_t>(-1)},
             "WstringToString: position 2 of the text holds the value 0xFFFFFFFF, above U+10FFFF"});
    } else {
        cases.push_back({std::wstring{L'x', static_cast<wchar_t>(0xDC00)},
                         "WstringToString: position 1 of the text holds a low surrogate U+DC00 "
                         "without its high half"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Utils::WstringToString(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const OrbVizCore::TextPositionError& error) {
            EXPECT_EQ(error.what(), c.message);
            // What a caller reads instead of the message: the refused text and where.
            EXPECT_EQ(c.message, "WstringToString: " + error.Refusal());
            EXPECT_EQ(c.message.find("position " + std::to_string(error.Position()) + " "),
                      std::string("WstringToString: ").size());
            ASSERT_NE(error.Text(), nullptr);
            EXPECT_EQ(*error.Text(), c.text);
        }
    }
}

// The same conversion for 16-bit units, as wchar_t is elsewhere: pairs combine, halves are
// refused.
TEST(WideToUtf8, SixteenBitUnitsAreUtf16) {
    // The pair D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The argument "t"
    // becomes the start of the error messages. The expected literal is split because "\x80b" would
    // be read as one hex escape.
    EXPECT_EQ(WideToUtf8(std::u16string_view(u"a\U0001F600b"), "t"), "a\xF0\x9F\x98\x80"
                                                                     "b");
    EXPECT_EQ(WideToUtf8(std::u16string_view(u"\U0010FFFF"), "t"), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(WideToUtf8(std::u16string_view(u"\u00E9\uFFFF"), "t"), "\xC3\xA9\xEF\xBF\xBF");

    struct Case {
        std::u16string text;
        std::string message;
    };
    // The first unit at fault is the one named. In D83D D83D DE00 that is position 0, although the
    // last two units form a good pair.
    const Case refused[] = {
        {{u'a', char16_t(0xD83D)},
         "t: position 1 of the text holds a high surrogate U+D83D without its low half"},
        {{char16_t(0xD83D), u'a'},
         "t: position 0 of the text holds a high surrogate U+D83D without its low half"},
        {{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         "t: position 0 of the text holds a high surrogate U+D83D without its low half"},
        {{char16_t(0xDE00), char16_t(0xD83D)},
         "t: position 0 of the text holds a low surrogate U+DE00 without its high half"},
        {{u'x', u'y', char16_t(0)}, "t: position 2 of the text holds a NUL character"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        try {
            WideToUtf8(std::u16string_view(c.text), "t");
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(WideToUtf8, ThirtyTwoBitUnitsAreCodePoints) {
    EXPECT_EQ(WideToUtf8(std::u32string_view(U"\U0001F600"), "t"), "\xF0\x9F\x98\x80");
    // A single unit in the surrogate range is refused here with no attempt to pair it.
    EXPECT_THROW(WideToUtf8(std::u32string_view(U"a\xDFFF"), "t"), std::invalid_argument);
    const std::u32string pair{char32_t(0xD83D), char32_t(0xDE00)};
    EXPECT_THROW(WideToUtf8(std::u32string_view(pair), "t"), std::invalid_argument)
        << "a surrogate pair is no text where units are code points";
}

} // namespace
