// The shared text helpers: widening of graphics-system text and comma lists as lines.
#include "framework/HoopsText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Lumo::HOOPS::CommaListToLines;
using Lumo::HOOPS::WidenHoopsText;

TEST(HoopsTextTest, WidensEachByteAsASigned8BitValueIn16Bits) {
    const std::string bytes = std::string("Az ~") + '\x00' + '\x7f' + '\x80' + '\xe9' + '\xff';
    const std::wstring wide = WidenHoopsText(bytes);
    ASSERT_EQ(wide.size(), bytes.size());
    const unsigned expected[] = {'A', 'z', ' ', '~', 0x00, 0x7F, 0xFF80, 0xFFE9, 0xFFFF};
    for (std::size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned>(wide[i]), expected[i]) << "byte " << i;
    }
    EXPECT_EQ(WidenHoopsText(""), L"");
}

TEST(HoopsTextTest, CommaListBecomesOneLinePerPiece) {
    struct Case {
        const char* text;
        const wchar_t* lines;
    };
    const Case cases[] = {
        {"", L""},
        {"one", L"one"},
        {"one,two", L"one\ntwo"},
        {"one, two", L"one\n two"}, // the blank after a comma stays
        {"one,", L"one\n"},         // a trailing comma ends the report with a line end
        {"a,,b", L"a\n\nb"},        // two commas give an empty line
        {",a", L"\na"},
        {",", L"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommaListToLines(c.text), c.lines) << '"' << c.text << '"';
    }
    EXPECT_EQ(CommaListToLines("x\xff,y"), std::wstring(L"x") + wchar_t(0xFFFF) + L"\ny");
}

} // namespace
