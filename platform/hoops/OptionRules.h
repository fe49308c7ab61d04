// What each kind of option text may hold, and how a set merges into what a segment holds.
#pragma once

#include "Refusal.h"

#include <hoops/OptionText.h>

#include <string>
#include <vector>

namespace hoops::detail {

enum class OptionKind { Rendering, Heuristics, Driver, System, Color, Visibility };

// "rendering option", "heuristic", ... for messages.
const char* OptionKindNoun(OptionKind kind);

// A text that does not parse or does not fit the table of its kind.
class OptionTextError : public Refusal {
public:
    using Refusal::Refusal;
};

// Parses and checks a text against the table of its kind; throws OptionTextError saying what
// is wrong and where.
std::vector<Option> ParseChecked(OptionKind kind, const std::string& text);

// Merges checked options into held ones: a later value of an option replaces the earlier one
// (keeping its place), and options whose values are lists of sub-options merge item by item.
void MergeOptions(OptionKind kind, std::vector<Option>& held, const std::vector<Option>& set);

// The state of an on/off option as held: "name" and "name=on" are on, "no name" and
// "name=off" are off. `fallback` when the option is absent.
bool SwitchState(const std::vector<Option>& held, const std::string& name, bool fallback);

} // namespace hoops::detail
