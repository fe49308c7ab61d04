// The README's tables of options against the option tables themselves: every name the tables
// accept has exactly one row, under its own kind, saying what it does to a picture.
#include <hoops/HoopsSystem.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hoops::test {
namespace {

// Checks the README's option tables against the names AcceptedOptionNames returns for each kind.
// readTables scans the file once and files each row under the kind of the heading above it; the
// test then compares in both directions, so a missing row and a stale one both fail. Apart from an
// unreadable file, failures are non-fatal, so one run can list many mismatches.
constexpr const char* kSection = "### What each option does to a picture";

// Drives both the parsing and the final comparison, so a kind without an entry here goes
// unchecked. Headings match as prefixes.
const std::pair<const char*, OptionTable> kHeadings[] = {
    {"#### Rendering options", OptionTable::Rendering},
    {"#### Heuristics", OptionTable::Heuristics},
    {"#### Driver options", OptionTable::Driver},
    {"#### Visibility", OptionTable::Visibility},
    {"#### Colours", OptionTable::Color},
    {"#### System options", OptionTable::System},
};

// A row's text must begin with one of these; the first two end in a colon and a space because an
// explanation follows.
const char* const kStates[] = {"drawn: ", "no meaning for a picture: ", "not yet drawn"};

struct Row {
    std::string name;
    std::string says;
    int line = 0;
};

// The rows of the section's tables, by the kind each heading names.
std::map<OptionTable, std::vector<Row>> readTables(std::istream& in) {
    std::map<OptionTable, std::vector<Row>> tables;
    std::string text;
    bool inSection = false;
    // Points into kHeadings, which outlives the loop. Null means no known heading is in force.
    const OptionTable* kind = nullptr;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.rfind(kSection, 0) == 0) {
            inSection = true;
            continue;
        }
        if (!inSection) {
            continue;
        }
        // "#### " matches neither prefix, since its fourth character is not a space, so the kind
        // headings do not end the section.
        if (text.rfind("## ", 0) == 0 || text.rfind("### ", 0) == 0) {
            break;
        }
        if (text.rfind("#### ", 0) == 0) {
            // Cleared first so that rows under an unknown heading are not filed under the previous
            // kind.
            kind = nullptr;
            for (const auto& [heading, table] : kHeadings) {
                if (text.rfind(heading, 0) == 0) {
                    kind = &table;
                }
            }
            EXPECT_NE(kind, nullptr) << "README line " << line << ": unknown heading " << text;
            continue;
        }
        // Only rows whose first cell opens with a backtick count, which skips table headers,
        // rulers and prose.
        if (text.rfind("| `", 0) != 0) {
            continue;
        }
        EXPECT_NE(kind, nullptr) << "README line " << line << ": a row before any heading";
        if (!kind) {
            continue;
        }
        // For "| `edges` | drawn: x", close is 8 and bar is 10, giving the name "edges" and the
        // text "drawn: x".
        const std::size_t close = text.find('`', 3);
        // If close is npos this search also yields npos, so the check below catches both.
        const std::size_t bar = text.find('|', close);
        if (close == std::string::npos || bar == std::string::npos) {
            ADD_FAILURE() << "README line " << line << ": not a row: " << text;
            continue;
        }
        std::string says = text.substr(bar + 1);
        // With nothing but spaces left, npos makes erase empty the string, and the row then fails
        // the state check.
        says.erase(0, says.find_first_not_of(' '));
        tables[*kind].push_back({text.substr(3, close - 3), says, line});
    }
    EXPECT_TRUE(inSection) << "the README has no section \"" << kSection << "\"";
    return tables;
}

TEST(OptionTablesInTheReadme, EveryAcceptedNameHasOneRowSayingWhatItDrawsOrWhyNothing) {
    std::ifstream file(LUMO_README);
    ASSERT_TRUE(file) << "cannot read " << LUMO_README;
    const std::map<OptionTable, std::vector<Row>> tables = readTables(file);
    for (const auto& [heading, table] : kHeadings) {
        SCOPED_TRACE(heading);
        const auto found = tables.find(table);
        const std::vector<Row> none;
        // A kind without rows falls back to the empty list, so each of its accepted names is
        // reported as missing.
        const std::vector<Row>& rows = found == tables.end() ? none : found->second;
        std::set<std::string> documented;
        for (const Row& row : rows) {
            // insert returns false in second when the name was already there, which marks a
            // duplicate row.
            EXPECT_TRUE(documented.insert(row.name).second)
                << "README line " << row.line << ": a second row for " << row.name;
            bool stated = false;
            for (const char* state : kStates) {
                stated = stated || row.says.rfind(state, 0) == 0;
            }
            EXPECT_TRUE(stated) << "README line " << row.line << ": " << row.name
                                << " says neither \"drawn: ...\", \"no meaning for a picture: "
                                   "...\" nor \"not yet drawn\"";
        }
        const std::vector<std::string> accepted = AcceptedOptionNames(table);
        const std::set<std::string> names(accepted.begin(), accepted.end());
        for (const std::string& name : names) {
            EXPECT_TRUE(documented.count(name)) << "no row for " << name;
        }
        for (const std::string& name : documented) {
            EXPECT_TRUE(names.count(name)) << "a row for " << name << ", which no table accepts";
        }
    }
}

} // namespace
} // namespace hoops::test
