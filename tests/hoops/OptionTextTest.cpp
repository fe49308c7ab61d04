// The option-text parser and its canonical form.
#include "CaseNames.h"

#include <hoops/OptionText.h>

#include <gtest/gtest.h>

#include <string>

namespace hoops {
namespace {

// The spacing is uneven: two blanks before one comma, and "light=" with none before its "=". The
// structure test below and the canonical table both use this text, so both also cover the skipping
// of blanks.
const char* const kShadowText = "simple shadow = (on  , plane = (0.0, 0.0, 1.0, 2.500), "
                                "blurring = 30, light= (0,0,1), color = gray)";

TEST(OptionText, ShadowTextParsesIntoItsParts) {
    const std::vector<Option> options = ParseOptions(kShadowText);
    // ASSERT and not EXPECT, because the next line indexes the vector. The size of 1 also shows
    // that commas inside parentheses do not split the outer option.
    ASSERT_EQ(options.size(), 1u);
    const Option& shadow = options[0];
    EXPECT_EQ(shadow.name, "simple shadow");
    EXPECT_FALSE(shadow.negated);
    ASSERT_TRUE(shadow.value);
    ASSERT_EQ(shadow.value->kind, OptionValue::Kind::List);
    const std::vector<Option>& items = shadow.value->list;
    ASSERT_EQ(items.size(), 5u);

    // A bare word in a list becomes a name without a value. The numbers of "plane" below are the
    // reverse, a value without a name, so a reader of a list has to look at both members.
    EXPECT_EQ(items[0].name, "on");
    EXPECT_FALSE(items[0].value);

    EXPECT_EQ(items[1].name, "plane");
    ASSERT_TRUE(items[1].value);
    ASSERT_EQ(items[1].value->kind, OptionValue::Kind::List);
    const std::vector<Option>& plane = items[1].value->list;
    ASSERT_EQ(plane.size(), 4u);
    for (const Option& number : plane) {
        EXPECT_TRUE(number.name.empty());
        ASSERT_TRUE(number.value);
        EXPECT_EQ(number.value->kind, OptionValue::Kind::Number);
    }
    EXPECT_EQ(plane[3].value->text, "2.500"); // numbers keep their written form

    EXPECT_EQ(items[2].name, "blurring");
    EXPECT_EQ(items[2].value->kind, OptionValue::Kind::Number);
    EXPECT_EQ(items[3].name, "light");
    EXPECT_EQ(items[3].value->list.size(), 3u);
    EXPECT_EQ(items[4].name, "color");
    // An unquoted word after "=" has kind Word, while "30" above has kind Number. The kind comes
    // from the way the value is written, not from the option's name.
    EXPECT_EQ(items[4].value->kind, OptionValue::Kind::Word);
    EXPECT_EQ(items[4].value->text, "gray");
}

// A row pairs an input with the exact string that parsing and formatting it must give. The input
// also supplies the name of the test case.
struct Accepted {
    const char* text;
    const char* canonical;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would print the raw bytes of the two pointers.
void PrintTo(const Accepted& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.text);
}

class AcceptedText : public ::testing::TestWithParam<Accepted> {};

// The first check pins the canonical form, the second that it is a fixed point: "errors, warnings"
// gives "errors,warnings", which must then give itself. A formatter that dropped needed quotes
// could not pass both for a title holding a comma.
TEST_P(AcceptedText, ParsesToItsCanonicalFormWhichParsesBackUnchanged) {
    const Accepted& c = GetParam();
    const std::string canonical = FormatOptions(ParseOptions(c.text));
    EXPECT_EQ(canonical, c.canonical);
    EXPECT_EQ(FormatOptions(ParseOptions(canonical)), canonical);
}

// The rows fix these rules: runs of blanks and tabs shrink to one blank, names go to lower case,
// values keep their case ("Dark Gray"), and a quoted value keeps the quote character it came with.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedText,
    ::testing::Values(
        Accepted{"", ""}, Accepted{"   ", ""},
        Accepted{kShadowText,
                 "simple shadow=(on,plane=(0.0,0.0,1.0,2.500),blurring=30,light=(0,0,1),"
                 "color=gray)"},
        Accepted{"anti-alias = (lines = on)", "anti-alias=(lines=on)"},
        Accepted{"anti-alias = (text = off)", "anti-alias=(text=off)"},
        Accepted{"no simple shadow", "no simple shadow"},
        Accepted{"No  Lighting\tInterpolation", "no lighting interpolation"},
        Accepted{"lighting interpolation", "lighting interpolation"},
        Accepted{"errors, warnings", "errors,warnings"},
        Accepted{"fatal errors = off, errors = off, warnings = off",
                 "fatal errors=off,errors=off,warnings=off"},
        Accepted{"Backplane  Culling, quick moves = spriting",
                 "backplane culling,quick moves=spriting"},
        Accepted{"hidden surface removal algorithm = hardware   z buffer",
                 "hidden surface removal algorithm=hardware z buffer"},
        Accepted{"plane = (-0.000, +1, .5, 1e-3, 2.5E+4)", "plane=(-0.000,+1,.5,1e-3,2.5E+4)"},
        Accepted{"a = ((1, 2), (3, (4, (5))))", "a=((1,2),(3,(4,(5))))"},
        Accepted{"title = \"my window, the first\"", "title=\"my window, the first\""},
        Accepted{"title = 'say \"hi\"'", "title='say \"hi\"'"},
        Accepted{"title = \"42\"", "title=\"42\""}, // a quoted number stays a word
        Accepted{"x = (\"bare text\", 3)", "x=(\"bare text\",3)"},
        Accepted{"No", "no"}, // a lone "no" is a name
        Accepted{"color = Dark Gray", "color=Dark Gray"}),
    LumoTest::CaseNames<&Accepted::text>());

// The position is an offset from 0 into the text. In "a = (1,,2)" the second comma, where the item
// is missing, is at 7.
struct Rejected {
    const char* text;
    std::size_t position;
    const char* message; // a part of the message
};

void PrintTo(const Rejected& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.text);
}

class RejectedText : public ::testing::TestWithParam<Rejected> {};

// FAIL() returns from the test when nothing was thrown. An exception of another type is not caught
// here and fails the case through GoogleTest.
TEST_P(RejectedText, NamesThePositionOfTheFault) {
    const Rejected& c = GetParam();
    try {
        ParseOptions(c.text);
        FAIL() << "accepted: " << c.text;
    } catch (const OptionSyntaxError& e) {
        EXPECT_EQ(e.position(), c.position) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// Where something is left open the position is that of its start, not the end of the text: the '('
// at 4 in "a = (1, 2", the quote at 8 in the unterminated title. A value that is missing
// altogether is reported at the end, 4 for "a = ".
INSTANTIATE_TEST_SUITE_P(
    Texts, RejectedText,
    ::testing::Values(
        Rejected{"= on", 0, "missing option name"}, Rejected{"a = ", 4, "missing value"},
        Rejected{"a = (1, 2", 4, "missing ')'"}, Rejected{"a = (1, 2))", 10, "unexpected ')'"},
        Rejected{"a = ()", 4, "empty list"}, Rejected{"a = (1,,2)", 7, "empty item"},
        Rejected{"a,,b", 2, "missing option"}, Rejected{"a,", 2, "missing option"},
        Rejected{"a = b = c", 6, "unexpected '='"}, Rejected{"no a = 1", 0, "takes no value"},
        Rejected{"no a\x1b = 1", 0, "\"no a\\x1b\" takes no value"}, // bytes escaped
        Rejected{"(1, 2)", 0, "without an option name"},
        Rejected{"title = \"open", 8, "unterminated"}, Rejected{"a = 1 (2)", 6, "unexpected '('"}),
    LumoTest::CaseNames<&Rejected::text>());

TEST(OptionText, NestingIsLimitedInsteadOfExhaustingTheStack) {
    // A depth of 2 gives "a = ((1))".
    const auto nested = [](int depth) {
        return "a = " + std::string(static_cast<std::size_t>(depth), '(') + "1" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    const std::vector<Option> deepest = ParseOptions(nested(kMaxOptionDepth));
    const OptionValue* value = deepest.at(0).value.get();
    int depth = 0;
    // Goes down through the first item of each list and counts the lists until it reaches the
    // number.
    while (value->kind == OptionValue::Kind::List) {
        ++depth;
        value = value->list.at(0).value.get();
    }
    EXPECT_EQ(depth, kMaxOptionDepth);
    EXPECT_EQ(value->text, "1");
    EXPECT_THROW(ParseOptions(nested(kMaxOptionDepth + 1)), OptionSyntaxError);
    // The depth just above the limit checks the boundary. A million levels check that the parser
    // stops at the limit, since one that went all the way down before it counted could run out of
    // stack.
    EXPECT_THROW(ParseOptions(nested(1000000)), OptionSyntaxError);
}

} // namespace
} // namespace hoops
