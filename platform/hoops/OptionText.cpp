// The option-text parser and its canonical formatter.
#include <hoops/OptionText.h>

#include "TextForms.h"

#include <string_view>

namespace hoops {

OptionSyntaxError::OptionSyntaxError(std::size_t position, const std::string& what)
    : std::invalid_argument(what), m_position(position) {}

std::size_t OptionSyntaxError::position() const {
    return m_position;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// A character that ends a word.
bool isDelimiter(char c) {
    return isBlank(c) || c == ',' || c == '=' || c == '(' || c == ')' || isQuote(c);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// [+-] digits [. digits] [e [+-] digits], or with the digits only after the point.
bool looksNumeric(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

std::string describe(char c) {
    if (c == '\'')
        return "\"'\"";
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
        return "a control or non-ASCII byte";
    return std::string("'") + c + "'";
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::vector<Option> parseText() {
        skipBlanks();
        if (atEnd())
            return {};
        std::vector<Option> items = parseItems(false, 0);
        return items;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    void skipBlanks() {
        while (!atEnd() && isBlank(peek()))
            ++m_pos;
    }

    [[noreturn]] void fail(std::size_t position, const std::string& what) const {
        throw OptionSyntaxError(position, what);
    }

    // Items up to the end of the text (top level) or up to the ')' closing the list opened at
    // `open`, which is left for the caller.
    std::vector<Option> parseItems(bool inList, std::size_t open) {
        std::vector<Option> items;
        for (;;) {
            items.push_back(parseItem(inList, open));
            skipBlanks();
            if (atEnd()) {
                if (inList)
                    fail(open, "missing ')' for the '('");
                return items;
            }
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (inList && peek() == ')')
                return items;
            fail(m_pos, "unexpected " + describe(peek()) +
                            (inList ? ", expected ',' or ')'" : ", expected ','"));
        }
    }

    Option parseItem(bool inList, std::size_t open) {
        skipBlanks();
        if (atEnd()) {
            if (inList)
                fail(open, "missing ')' for the '('");
            fail(m_pos, "missing option after ','");
        }
        const char c = peek();
        if (c == ',' || c == ')')
            fail(m_pos, inList ? "empty item in a list" : "missing option before " + describe(c));
        if (c == '=')
            fail(m_pos, "missing option name before '='");
        Option option;
        if (c == '(' || isQuote(c)) {
            if (!inList)
                fail(m_pos, "a value without an option name");
            option.value = parseValue();
            return option;
        }
        const std::size_t start = m_pos;
        std::vector<std::string_view> words = readWords();
        skipBlanks();
        const bool assigned = !atEnd() && peek() == '=';
        if (inList && words.size() == 1 && looksNumeric(words.front()) && !assigned) {
            auto value = std::make_shared<OptionValue>();
            value->kind = OptionValue::Kind::Number;
            value->text = std::string(words.front());
            option.value = std::move(value);
            return option;
        }
        std::size_t first = 0;
        if (words.size() > 1 && lower(words.front()) == "no") {
            option.negated = true;
            first = 1;
        }
        for (std::size_t i = first; i < words.size(); ++i) {
            if (!option.name.empty())
                option.name += ' ';
            option.name += lower(words[i]);
        }
        if (assigned) {
            if (option.negated)
                fail(start, detail::Literal("no " + option.name) + " takes no value");
            ++m_pos;
            option.value = parseValue();
        }
        return option;
    }

    std::vector<std::string_view> readWords() {
        std::vector<std::string_view> words;
        for (;;) {
            const std::size_t start = m_pos;
            while (!atEnd() && !isDelimiter(peek()))
                ++m_pos;
            words.push_back(m_text.substr(start, m_pos - start));
            const std::size_t afterWord = m_pos;
            skipBlanks();
            if (atEnd() || isDelimiter(peek())) {
                m_pos = afterWord;
                return words;
            }
        }
    }

    std::shared_ptr<OptionValue> parseValue() {
        skipBlanks();
        if (atEnd())
            fail(m_pos, "missing value after '='");
        const char c = peek();
        if (c == ',' || c == ')')
            fail(m_pos, "missing value before " + describe(c));
        if (c == '=')
            fail(m_pos, "unexpected '='");
        auto value = std::make_shared<OptionValue>();
        if (c == '(') {
            const std::size_t open = m_pos++;
            if (++m_depth > kMaxOptionDepth)
                fail(open,
                     "lists nested deeper than " + std::to_string(kMaxOptionDepth) + " levels");
            skipBlanks();
            if (!atEnd() && peek() == ')')
                fail(open, "empty list");
            value->kind = OptionValue::Kind::List;
            value->list = parseItems(true, open);
            ++m_pos; // the ')'
            --m_depth;
            return value;
        }
        if (isQuote(c)) {
            const std::size_t open = m_pos++;
            const std::size_t close = m_text.find(c, m_pos);
            if (close == std::string_view::npos)
                fail(open, "unterminated quoted text");
            value->kind = OptionValue::Kind::Word;
            value->text = std::string(m_text.substr(m_pos, close - m_pos));
            m_pos = close + 1;
            return value;
        }
        std::vector<std::string_view> words = readWords();
        value->kind = words.size() == 1 && looksNumeric(words.front()) ? OptionValue::Kind::Number
                                                                       : OptionValue::Kind::Word;
        for (std::string_view word : words) {
            if (!value->text.empty())
                value->text += ' ';
            value->text += word;
        }
        return value;
    }
};

// A word is written bare when parsing it back gives the same word.
bool wordNeedsQuotes(const std::string& word) {
    if (word.empty() || word.front() == ' ' || word.back() == ' ' || looksNumeric(word))
        return true;
    if (word.find("  ") != std::string::npos)
        return true;
    for (char c : word)
        if (c != ' ' && isDelimiter(c))
            return true;
    return false;
}

void formatOption(const Option& option, std::string& out);

void formatValue(const OptionValue& value, bool bare, std::string& out) {
    switch (value.kind) {
    case OptionValue::Kind::Number:
        out += value.text;
        return;
    case OptionValue::Kind::Word:
        if (bare || wordNeedsQuotes(value.text)) {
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
            if (i > 0)
                out += ',';
            formatOption(value.list[i], out);
        }
        out += ')';
        return;
    }
}

void formatOption(const Option& option, std::string& out) {
    if (option.name.empty()) {
        if (option.value)
            formatValue(*option.value, true, out);
        return;
    }
    if (option.negated)
        out += "no ";
    out += option.name;
    if (option.value) {
        out += '=';
        formatValue(*option.value, false, out);
    }
}

} // namespace

std::vector<Option> ParseOptions(const std::string& text) {
    return Parser(text).parseText();
}

std::string FormatOptions(const std::vector<Option>& options) {
    std::string out;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i > 0)
            out += ',';
        formatOption(options[i], out);
    }
    return out;
}

} // namespace hoops
