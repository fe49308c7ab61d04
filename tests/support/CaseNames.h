// Names for the cases of a parameterised test, so that test lists are readable and the same in
// every build (GoogleTest would otherwise print a value's text or its raw bytes).
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace LumoTest {

// "<index>_<words>": the case's place in its table, then the letters and digits of `text` with
// every other run of characters as one '_', cut to about 40 characters.
inline std::string CaseName(std::size_t index, std::string_view text) {
    constexpr std::size_t kMostWordCharacters = 40;
    std::string name = std::to_string(index) + "_";
    const std::size_t start = name.size();
    for (const char c : text) {
        if (name.size() - start >= kMostWordCharacters) {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    while (name.size() > start && name.back() == '_') {
        name.pop_back();
    }
    return name.size() == start ? name + "empty" : name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a case struct whose member `Member`
// describes it: CaseNames<&Case::text>.
template <auto Member> struct CaseNames {
    template <class Info> std::string operator()(const Info& info) const {
        return CaseName(info.index, info.param.*Member);
    }
};

} // namespace LumoTest
