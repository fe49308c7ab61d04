// Option texts: comma-separated options, each `name`, `no name` or `name = value`; values are
// words, numbers or parenthesised lists nested to any depth. Names are case-insensitive and
// spaced freely.
#pragma once

#include <hoops/HoopsExport.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hoops {

struct Option;

struct HOOPS_API OptionValue {
    enum class Kind { Word, Number, List };
    Kind kind = Kind::Word;
    std::string text;         // Word and Number: as written
    std::vector<Option> list; // List: the items, each an option or a bare value
};

struct HOOPS_API Option {
    std::string name;     // normalised: lower case, single blanks; empty for a bare list value
    bool negated = false; // "no name"
    std::shared_ptr<OptionValue> value; // null when none given
};

class HOOPS_API OptionSyntaxError : public std::invalid_argument {
public:
    OptionSyntaxError(std::size_t position, const std::string& what);
    std::size_t position() const;

private:
    std::size_t m_position;
};

// Throws OptionSyntaxError naming the position of the fault.
HOOPS_API std::vector<Option> ParseOptions(const std::string& text);
// The canonical text of parsed options (what Show answers).
HOOPS_API std::string FormatOptions(const std::vector<Option>& options);

} // namespace hoops
