// The option-text parser and its canonical formatter.
#include <hoops/OptionText.h>

#include "TextForms.h"

#include <string_view>

namespace hoops {

OptionSyntaxError::OptionSyntaxError(std::size_t position, const std::string& what)
    : std::invalid_argument(what), m_position(position) {}

// Counted in bytes from 0. For an error found at the end of the text it equals the length of the
// text.
std::size_t OptionSyntaxError::position() const {
    return m_position;
}

namespace {

// Written out instead of using std::isspace, which depends on the locale and is undefined for the
// negative values that bytes above 0x7f have where char is signed.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// A character that ends a word.
bool IsDelimiter(char c) {
    return IsBlank(c) || c == ',' || c == '=' || c == '(' || c == ')' || IsQuote(c);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// [+-] digits [. digits] [e [+-] digits], or with the digits only after the point.
bool LooksNumeric(std::string_view s) {
    // Digits before and after the point are counted together, so "5." and ".5" are numbers but "."
    // and "+" are not.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        // An exponent mark needs digits after it, so "1e" and "1e+" stay words.
        if (exponentDigits == 0) {
            return false;
        }
    }
    // Anything left over makes it a word, such as "3d" or "0x10".
    return i == s.size();
}

// Names a character for an error message. A single quote is shown between double quotes to stay
// readable, and a byte that does not print is described instead of copied. The casts keep bytes
// above 0x7f from comparing as negative.
std::string Describe(char c) {
    if (c == '\'') {
        return "\"'\"";
    }
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
        return "a control or non-ASCII byte";
    }
    return std::string("'") + c + "'";
}

// A recursive descent over one text: ParseItems reads items separated by commas, ParseItem a name
// or an unnamed value, and ParseValue what follows '=', going back to ParseItems for a list. They
// share the position, which each leaves just after what it has read. The text is only viewed, so
// it must outlive the parser, and a parser serves for one text.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::vector<Option> ParseText() {
        SkipBlanks();
        // ParseItems demands at least one item, so a text that is empty or blank has to be
        // answered here, as no options.
        if (AtEnd()) {
            return {};
        }
        std::vector<Option> items = ParseItems(false, 0);
        return items;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Needs a preceding AtEnd check, as it reads without testing the bounds.
    char Peek() const { return m_text[m_pos]; }

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) {
            ++m_pos;
        }
    }

    [[noreturn]] void Fail(std::size_t position, const std::string& what) const {
        throw OptionSyntaxError(position, what);
    }

    // Items up to the end of the text (top level) or up to the ')' closing the list opened at
    // `open`, which is left for the caller.
    std::vector<Option> ParseItems(bool inList, std::size_t open) {
        std::vector<Option> items;
        for (;;) {
            items.push_back(ParseItem(inList, open));
            SkipBlanks();
            if (AtEnd()) {
                // The error points at the opening parenthesis, which is more use in finding the
                // fault than the end of the text.
                if (inList) {
                    Fail(open, "missing ')' for the '('");
                }
                return items;
            }
            if (Peek() == ',') {
                ++m_pos;
                // A comma always calls for another item, so "a," fails in ParseItem instead of
                // being taken as a single option.
                continue;
            }
            if (inList && Peek() == ')') {
                return items;
            }
            Fail(m_pos, "unexpected " + Describe(Peek()) +
                            (inList ? ", expected ',' or ')'" : ", expected ','"));
        }
    }

    Option ParseItem(bool inList, std::size_t open) {
        SkipBlanks();
        // At the top level this is reached only after a comma, because ParseText has already dealt
        // with a blank text.
        if (AtEnd()) {
            if (inList) {
                Fail(open, "missing ')' for the '('");
            }
            Fail(m_pos, "missing option after ','");
        }
        const char c = Peek();
        if (c == ',' || c == ')') {
            Fail(m_pos, inList ? "empty item in a list" : "missing option before " + Describe(c));
        }
        if (c == '=') {
            Fail(m_pos, "missing option name before '='");
        }
        Option option;
        // Inside a list a quoted text or a nested list may stand without a name; at the top level
        // each item needs one.
        if (c == '(' || IsQuote(c)) {
            if (!inList) {
                Fail(m_pos, "a value without an option name");
            }
            option.value = ParseValue();
            return option;
        }
        const std::size_t start = m_pos;
        std::vector<std::string_view> words = ReadWords();
        SkipBlanks();
        const bool assigned = !AtEnd() && Peek() == '=';
        // A lone number in a list is a value, so "(1,2)" holds two unnamed numbers. Looking ahead
        // for '=' keeps "(1=2)" an option named "1".
        if (inList && words.size() == 1 && LooksNumeric(words.front()) && !assigned) {
            auto value = std::make_shared<OptionValue>();
            value->kind = OptionValue::Kind::Number;
            value->text = std::string(words.front());
            option.value = std::move(value);
            return option;
        }
        std::size_t first = 0;
        // "no" negates only when another word follows; alone it is an option of that name.
        if (words.size() > 1 && detail::LowerAscii(words.front()) == "no") {
            option.negated = true;
            first = 1;
        }
        // The words are lowered and joined by one blank, so "Simple   Shadow" and "simple shadow"
        // give the same name and compare equal in later lookups.
        for (std::size_t i = first; i < words.size(); ++i) {
            if (!option.name.empty()) {
                option.name += ' ';
            }
            option.name += detail::LowerAscii(words[i]);
        }
        if (assigned) {
            if (option.negated) {
                Fail(start, detail::Literal("no " + option.name) + " takes no value");
            }
            ++m_pos;
            option.value = ParseValue();
        }
        return option;
    }

    // Reads words up to a delimiter that is not a blank, or to the end. The caller must stand on a
    // character that belongs to a word, or the first word would be empty. The words are views into
    // the text.
    std::vector<std::string_view> ReadWords() {
        std::vector<std::string_view> words;
        for (;;) {
            const std::size_t start = m_pos;
            while (!AtEnd() && !IsDelimiter(Peek())) {
                ++m_pos;
            }
            words.push_back(m_text.substr(start, m_pos - start));
            const std::size_t afterWord = m_pos;
            SkipBlanks();
            if (AtEnd() || IsDelimiter(Peek())) {
                // Blanks after the last word are given back, so the position ends right behind
                // that word.
                m_pos = afterWord;
                return words;
            }
        }
    }

    std::shared_ptr<OptionValue> ParseValue() {
        SkipBlanks();
        if (AtEnd()) {
            Fail(m_pos, "missing value after '='");
        }
        const char c = Peek();
        if (c == ',' || c == ')') {
            Fail(m_pos, "missing value before " + Describe(c));
        }
        if (c == '=') {
            Fail(m_pos, "unexpected '='");
        }
        auto value = std::make_shared<OptionValue>();
        if (c == '(') {
            const std::size_t open = m_pos++;
            // Lists nested up to kMaxOptionDepth are read and the next level is refused, which
            // bounds the recursion whatever the text holds. The count goes down again when a list
            // closes, so lists side by side do not add up.
            if (++m_depth > kMaxOptionDepth) {
                Fail(open,
                     "lists nested deeper than " + std::to_string(kMaxOptionDepth) + " levels");
            }
            SkipBlanks();
            // Caught here so that "()" is reported as an empty list; ParseItem would call it an
            // empty item.
            if (!AtEnd() && Peek() == ')') {
                Fail(open, "empty list");
            }
            value->kind = OptionValue::Kind::List;
            value->list = ParseItems(true, open);
            // ParseItems returns from a list only when it stands on the closing parenthesis, so
            // this step cannot pass the end.
            ++m_pos; // the ')'
            --m_depth;
            return value;
        }
        if (IsQuote(c)) {
            const std::size_t open = m_pos++;
            // The text runs to the next quote of the same sort, with no escapes, and keeps its
            // case and blanks. The other sort of quote may stand inside it. Quoted digits stay a
            // Word.
            const std::size_t close = m_text.find(c, m_pos);
            if (close == std::string_view::npos) {
                Fail(open, "unterminated quoted text");
            }
            value->kind = OptionValue::Kind::Word;
            value->text = std::string(m_text.substr(m_pos, close - m_pos));
            m_pos = close + 1;
            return value;
        }
        std::vector<std::string_view> words = ReadWords();
        // Only a single numeric word is a Number: "5" is one, while "5 6" becomes a Word. Unlike
        // names, values keep their case.
        value->kind = words.size() == 1 && LooksNumeric(words.front()) ? OptionValue::Kind::Number
                                                                       : OptionValue::Kind::Word;
        for (std::string_view word : words) {
            if (!value->text.empty()) {
                value->text += ' ';
            }
            value->text += word;
        }
        return value;
    }
};

// A word is written bare when parsing it back gives the same word.
bool WordNeedsQuotes(const std::string& word) {
    // The test for an empty word comes first because front() and back() need a character. A
    // numeric word without quotes would come back as a Number.
    if (word.empty() || word.front() == ' ' || word.back() == ' ' || LooksNumeric(word)) {
        return true;
    }
    // The parser joins words with one blank, so a run of blanks survives only in quotes.
    if (word.find("  ") != std::string::npos) {
        return true;
    }
    for (char c : word) {
        if (c != ' ' && IsDelimiter(c)) {
            return true;
        }
    }
    return false;
}

void FormatOption(const Option& option, std::string& out);

// Set `bare` for a value that stands without a name. A word is then always quoted, because
// unquoted it would be read back as the name of an option.
void FormatValue(const OptionValue& value, bool bare, std::string& out) {
    switch (value.kind) {
    case OptionValue::Kind::Number:
        out += value.text;
        return;
    case OptionValue::Kind::Word:
        if (bare || WordNeedsQuotes(value.text)) {
            // A parsed text never holds both quote characters.
            const char quote = value.text.find('"') == std::string::npos ? '"' : '\'';
            out += quote;
            out += value.text;
            out += quote;
        } else {
            out += value.text;
        }
        return;
    case OptionValue::Kind::List:
        out += '(';
        for (std::size_t i = 0; i < value.list.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            FormatOption(value.list[i], out);
        }
        out += ')';
        return;
    }
}

// Calls FormatValue and is called by it for each item of a list. Text parsed from "Simple Shadow =
// ( on, blurring = 2 )" comes out as "simple shadow=(on,blurring=2)", without blanks around the
// signs.
void FormatOption(const Option& option, std::string& out) {
    if (option.name.empty()) {
        if (option.value) {
            FormatValue(*option.value, true, out);
        }
        return;
    }
    if (option.negated) {
        out += "no ";
    }
    out += option.name;
    if (option.value) {
        out += '=';
        FormatValue(*option.value, false, out);
    }
}

} // namespace

// Names and values are copied into the result, so it does not depend on the text afterwards.
// Throws OptionSyntaxError at the first fault.
std::vector<Option> ParseOptions(const std::string& text) {
    return Parser(text).ParseText();
}

std::string FormatOptions(const std::vector<Option>& options) {
    std::string out;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        FormatOption(options[i], out);
    }
    return out;
}

} // namespace hoops
