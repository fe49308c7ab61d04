// Option texts: comma-separated options, each `name`, `no name` or `name = value`; values are
// words, numbers, quoted texts or parenthesised lists nested to any depth (up to
// kMaxOptionDepth levels, so that no text can exhaust the stack). Names are case-insensitive
// and spaced freely. In a list, an item is an option when it starts with a word and a bare
// value otherwise (a number, a quoted text or a list): "(on, plane = (0, 0, 1, 2))" holds the
// option "on", the option "plane" and, inside that, four bare numbers.
#pragma once

#include <hoops/HoopsExport.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hoops {

struct Option;

struct HOOPS_API OptionValue {
    enum class Kind { Word, Number, List };
    Kind kind = Kind::Word;
    std::string text;         // Word and Number: as written (words joined by single blanks)
    std::vector<Option> list; // List: the items, each an option or a bare value
};

struct HOOPS_API Option {
    std::string name;     // normalised: lower case, single blanks; empty for a bare list value
    bool negated = false; // "no name"
    std::shared_ptr<OptionValue> value; // null when none given
};

// The deepest nesting of lists a text may have.
inline constexpr int kMaxOptionDepth = 64;

class HOOPS_API OptionSyntaxError : public std::invalid_argument {
public:
    OptionSyntaxError(std::size_t position, const std::string& what);
    std::size_t position() const; // byte offset of the fault in the text

private:
    std::size_t m_position;
};

// Throws OptionSyntaxError naming the position of the fault. A blank text holds no options.
HOOPS_API std::vector<Option> ParseOptions(const std::string& text);
// The canonical text of parsed options (what Show answers): items separated by ",", "name=value",
// lists in parentheses. Parsing the canonical text gives the same options back.
HOOPS_API std::string FormatOptions(const std::vector<Option>& options);

} // namespace hoops
