// The tables of known options and the checks and merge made with them.
#include "OptionRules.h"

#include "TextForms.h"

#include <hoops/HoopsSystem.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>

namespace hoops::detail {

namespace {

// What an option accepts; a table entry combines these.
enum Accept : unsigned {
    kSwitch = 1u << 0, // "name", "no name", "name = on|off"
    kNumber = 1u << 1, // "name = 3.5"
    kTuple = 1u << 2,  // "name = (n numbers)"
    kWords = 1u << 3,  // "name = word" from a fixed set
    kText = 1u << 4,   // "name = anything written as one value" (word, number or quoted text)
    kSub = 1u << 5,    // "name = (sub-options)"
    kState = 1u << 6,  // a bare "on" or "off" inside a list of sub-options
    kColor = 1u << 7,  // "name = colour name" or "name = (r = R, g = G, b = B)", each 0 to 1
};

// Entries are written by position, so one that needs only the last field fills those before it, as
// in {"shadow map", kSwitch | kSub, 0, {}, kShadowMapSub}. The size counts only with kTuple, the
// words only with kWords and the sub-table only with kSub. The spans own nothing: they point at
// constexpr arrays in this file, which have to be declared before the table that names them.
struct Rule {
    std::string_view name;
    unsigned accepts;
    int tupleSize = 0;
    std::span<const std::string_view> words = {};
    std::span<const Rule> sub = {};
};

// Sub-option tables.
constexpr Rule kAntiAliasSub[] = {
    {"lines", kSwitch}, {"text", kSwitch}, {"screen", kSwitch}, {"shapes", kSwitch}};

// Here "on" and "off" are items of the list itself, as in "simple shadow=(on,blurring=2)". Being
// kState they take no value, and MergeKey treats the two as one setting.
constexpr Rule kShadowSub[] = {{"on", kState},          {"off", kState},
                               {"plane", kTuple, 4},    {"light", kTuple, 3},
                               {"blurring", kNumber},   {"color", kText},
                               {"resolution", kNumber}, {"opacity", kNumber},
                               {"auto", kSwitch},       {"ignore transparency", kSwitch}};

constexpr std::string_view kInterpolationWords[] = {"phong", "gouraud"};
// With both flags, "faces", "no faces", "faces=off" and "faces=gouraud" all pass, while
// "faces=flat" is refused.
constexpr Rule kLightingInterpolationSub[] = {{"faces", kSwitch | kWords, 0, kInterpolationWords},
                                              {"edges", kSwitch | kWords, 0, kInterpolationWords}};

// Two rendering rules share this table, so a change here reaches both "color interpolation" and
// "color index interpolation".
constexpr Rule kColorInterpolationSub[] = {
    {"faces", kSwitch}, {"edges", kSwitch}, {"markers", kSwitch}, {"isolines", kSwitch}};

constexpr Rule kAttenuationSub[] = {{"hither", kNumber}, {"yon", kNumber}};

// "off" is an ordinary word of this set: "style" lacks kSwitch, so "style=off" passes through the
// word check, while a bare "style" or "no style" is refused.
constexpr std::string_view kTransparencyStyles[] = {"blended", "screen door", "off"};
constexpr Rule kTransparencySub[] = {{"style", kWords, 0, kTransparencyStyles},
                                     {"depth peeling layers", kNumber},
                                     {"zsort", kSwitch}};

constexpr Rule kShadowMapSub[] = {{"on", kState},
                                  {"off", kState},
                                  {"resolution", kNumber},
                                  {"samples", kNumber},
                                  {"view dependent", kSwitch},
                                  {"jitter", kSwitch}};

constexpr Rule kReflectionSub[] = {{"on", kState},        {"off", kState},
                                   {"plane", kTuple, 4},  {"opacity", kNumber},
                                   {"blurring", kNumber}, {"fading", kSwitch}};

constexpr Rule kHiddenLineSub[] = {{"render faces", kSwitch},
                                   {"render text", kSwitch},
                                   {"silhouette cleanup", kSwitch},
                                   {"transparency cutoff", kNumber},
                                   {"visibility", kSwitch}};

constexpr std::string_view kHsraWords[] = {
    "none", "z buffer", "hardware z buffer", "software z buffer", "painters", "priority",
    "hzb",  "szb",      "hidden line"};
constexpr std::string_view kTechnologyWords[] = {"standard", "software frame buffer", "sfb",
                                                 "hardware"};
constexpr std::string_view kDisplayListWords[] = {"segment", "geometry"};
constexpr std::string_view kQuantizationWords[] = {"threshold", "dither", "error diffusion"};

// Names must be lower case with single blanks, the form the parser gives to option names. The
// order matters only if a name stood twice, when the first entry would win. Options without
// kSwitch, such as "debug" or "technology", refuse both the bare name and the "no" form.
constexpr Rule kRenderingRules[] = {
    {"anti-alias", kSwitch | kSub, 0, {}, kAntiAliasSub},
    {"atmospheric attenuation", kSwitch | kSub, 0, {}, kAttenuationSub},
    {"color index interpolation", kSwitch | kSub, 0, {}, kColorInterpolationSub},
    {"color interpolation", kSwitch | kSub, 0, {}, kColorInterpolationSub},
    {"debug", kNumber},
    {"depth range", kTuple, 2},
    {"display lists", kSwitch | kWords, 0, kDisplayListWords},
    {"face displacement", kNumber},
    {"general displacement", kNumber},
    {"hidden line options", kSub, 0, {}, kHiddenLineSub},
    {"hidden surface removal algorithm", kWords, 0, kHsraWords},
    {"image scale", kTuple, 2},
    {"level of detail", kSwitch},
    {"lighting interpolation", kSwitch | kWords | kSub, 0, kInterpolationWords,
     kLightingInterpolationSub},
    {"local viewer", kSwitch},
    {"perspective correction", kSwitch},
    {"quantization", kWords, 0, kQuantizationWords},
    {"screen range", kTuple, 4},
    {"shadow map", kSwitch | kSub, 0, {}, kShadowMapSub},
    {"simple reflection", kSwitch | kSub, 0, {}, kReflectionSub},
    {"simple shadow", kSwitch | kSub, 0, {}, kShadowSub},
    {"stereo", kSwitch},
    {"stereo separation", kNumber},
    {"technology", kWords, 0, kTechnologyWords},
    {"transparency", kSwitch | kSub, 0, {}, kTransparencySub},
    {"vertex displacement", kNumber},
};

constexpr std::string_view kHandednessWords[] = {"left", "right"};
constexpr std::string_view kQuickMoveWords[] = {"spriting", "xor", "overlay", "inplace"};
constexpr std::string_view kModelTypeWords[] = {"default", "lmv"};
constexpr Rule kCullingSub[] = {{"backplane", kSwitch},
                                {"view frustum", kSwitch},
                                {"obscuration", kSwitch},
                                {"extent", kNumber},
                                {"maximum extent", kNumber}};

constexpr Rule kHeuristicRules[] = {
    {"backplane culling", kSwitch},
    {"clipping", kSwitch},
    {"concave polygons", kSwitch},
    {"culling", kSwitch | kSub, 0, {}, kCullingSub},
    {"detail selection", kSwitch},
    {"exclude bounding", kSwitch},
    {"hidden surfaces", kSwitch},
    {"incremental updates", kSwitch},
    {"internal selection limit", kNumber},
    {"intersecting polygons", kSwitch},
    {"model type", kWords, 0, kModelTypeWords},
    {"ordered drawing", kSwitch},
    {"partial erase", kSwitch},
    {"polygon handedness", kSwitch | kWords, 0, kHandednessWords},
    {"quick moves", kSwitch | kWords, 0, kQuickMoveWords},
    {"related selection limit", kNumber},
    {"selection sorting", kSwitch},
    {"static model", kSwitch},
    {"transformations", kSwitch},
    {"visual selection", kSwitch},
};

constexpr std::string_view kQuickMovePreferenceWords[] = {"hardware", "software"};
constexpr std::string_view kDisableInputWords[] = {"all"};

// An option that appears in more than one kind has its own rule in each: "anti-alias" takes a
// number here but a list of sub-options among the rendering options.
constexpr Rule kDriverRules[] = {
    {"anti-alias", kSwitch | kNumber},
    {"border", kSwitch},
    {"color consolidation", kSwitch | kNumber},
    {"control area", kSwitch},
    {"debug", kNumber},
    {"disable input", kSwitch | kWords, 0, kDisableInputWords},
    {"double-buffering", kSwitch},
    {"fixed colors", kNumber},
    {"force gray scale", kSwitch},
    {"gamma correction", kSwitch},
    {"hardcopy resolution", kNumber},
    {"landscape orientation", kSwitch},
    {"light scaling", kNumber},
    {"number of colors", kNumber},
    {"output format", kText},
    {"physical size", kTuple, 2},
    {"quick moves preference", kWords, 0, kQuickMovePreferenceWords},
    {"selection proximity", kNumber},
    {"special events", kSwitch},
    {"stencil", kSwitch},
    {"subscreen", kTuple, 4},
    {"subscreen moving", kSwitch},
    {"subscreen resizing", kSwitch},
    {"subscreen stretching", kSwitch},
    {"text preference", kText},
    {"title", kText},
    {"update interrupts", kSwitch},
    {"use window id", kText},
    {"window opacity", kNumber},
    {"write mask", kNumber},
};

// What HC_Set_Color sets: the colour of each kind of geometry.
constexpr Rule kColorRules[] = {
    {"faces", kColor}, {"lines", kColor}, {"markers", kColor}, {"edges", kColor}};

// What HC_Set_Visibility switches: each kind of geometry drawn or not.
constexpr Rule kVisibilityRules[] = {
    {"faces", kSwitch}, {"edges", kSwitch}, {"lines", kSwitch}, {"markers", kSwitch}};

// The kSwitch entries of this table are rewritten to "name=on" or "name=off" before they are
// merged; "application" and "debug" are held as they were given.
constexpr Rule kSystemRules[] = {
    {"application", kText},    {"debug", kNumber},    {"errors", kSwitch},
    {"fatal errors", kSwitch}, {"warnings", kSwitch},
};

std::span<const Rule> TableOf(OptionKind kind) {
    switch (kind) {
    case OptionKind::Rendering:
        return kRenderingRules;
    case OptionKind::Heuristics:
        return kHeuristicRules;
    case OptionKind::Driver:
        return kDriverRules;
    case OptionKind::System:
        return kSystemRules;
    case OptionKind::Color:
        return kColorRules;
    case OptionKind::Visibility:
        return kVisibilityRules;
    }
    return {};
}

// The comparison is exact and relies on the parser having lowered the name. Null means unknown;
// otherwise the pointer leads into a static table and may be kept.
const Rule* Find(std::span<const Rule> table, const std::string& name) {
    for (const Rule& rule : table) {
        if (rule.name == name) {
            return &rule;
        }
    }
    return nullptr;
}

// Names come from the caller's text: bytes that are not printable are escaped, so a message
// stays one readable line.
std::string Quoted(std::string_view s) {
    return Literal(s);
}

// Quoted text is also of kind Word, so "ON" in quotes counts the same as a bare on.
bool IsOnOff(const OptionValue& value) {
    if (value.kind != OptionValue::Kind::Word) {
        return false;
    }
    const std::string word = LowerAscii(value.text);
    return word == "on" || word == "off";
}

// The value of a Number option; NaN when it does not read as a finite double.
double NumberOf(const OptionValue& value) {
    // The parser only makes Number values of numeric form; refuse what overflows a double.
    std::string_view text = value.text;
    // std::from_chars accepts a leading minus but not a leading plus, so "+2.5" is read as "2.5".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // The whole text has to be used up, so a number followed by other characters does not pass as
    // its first part. For "1e999" from_chars reports out of range and the result is NaN, which
    // callers must test with isnan, since NaN compares unequal even to itself.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(d)) {
        return std::nan("");
    }
    return d;
}

bool IsFiniteNumber(const OptionValue& value) {
    return value.kind == OptionValue::Kind::Number && !std::isnan(NumberOf(value));
}

// "on or off, a number or a list of its options", for messages.
std::string Expectation(const Rule& rule) {
    std::vector<std::string> forms;
    if (rule.accepts & kSwitch) {
        forms.push_back("on or off");
    }
    if (rule.accepts & kNumber) {
        forms.push_back("a number");
    }
    if (rule.accepts & kTuple) {
        forms.push_back("a list of " + std::to_string(rule.tupleSize) + " numbers");
    }
    if (rule.accepts & kWords) {
        std::string words = "one of";
        for (std::size_t i = 0; i < rule.words.size(); ++i) {
            words += (i == 0 ? " " : ", ") + Quoted(rule.words[i]);
        }
        forms.push_back(words);
    }
    if (rule.accepts & kText) {
        forms.push_back("a text");
    }
    if (rule.accepts & kSub) {
        forms.push_back("a list of its options");
    }
    if (rule.accepts & kState) {
        forms.push_back("nothing");
    }
    if (rule.accepts & kColor) {
        forms.push_back(
            "a colour name or (r=, g=, b=) with each from 0 to 1 and perhaps transmission=");
    }
    std::string out;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ") + forms[i];
    }
    return out;
}

// A colour is a known name or all three of r, g and b and perhaps a transmission, each once
// and from 0 to 1.
template <class Bad> void CheckColor(const OptionValue& value, const std::string& path, Bad bad) {
    if (value.kind == OptionValue::Kind::Word) {
        if (!NamedColor(value.text)) {
            throw OptionTextError("unknown colour " + Quoted(value.text) + " for " + Quoted(path));
        }
        return;
    }
    if (value.kind != OptionValue::Kind::List) {
        bad();
    }
    std::string seen;
    for (const Option& item : value.list) {
        const bool transmission = item.name == "transmission";
        const bool component =
            transmission || item.name == "r" || item.name == "g" || item.name == "b";
        if (!component || item.negated || !item.value || !IsFiniteNumber(*item.value)) {
            bad();
        }
        // One letter for each in `seen`: r, g, b and t.
        const char letter = transmission ? 't' : item.name[0];
        if (seen.find(letter) != std::string::npos) {
            throw OptionTextError(Quoted(path) + " sets " + Quoted(item.name) + " twice");
        }
        seen += letter;
        const double level = NumberOf(*item.value);
        if (level < 0 || level > 1) {
            throw OptionTextError("the value of " + Quoted(path + "/" + item.name) +
                                  " must be from 0 to 1");
        }
    }
    if (seen.size() - (seen.find('t') != std::string::npos ? 1 : 0) != 3) {
        throw OptionTextError(Quoted(path) + " needs all of r, g and b");
    }
}

// Only the caller's word is lowered, not the entries of the rule.
bool IsOneOfTheWords(const Rule& rule, const OptionValue& value) {
    const std::string word = LowerAscii(value.text);
    return std::find(rule.words.begin(), rule.words.end(), word) != rule.words.end();
}

// A list of exactly the rule's number of unnamed, finite numbers.
bool IsNumberTuple(const Rule& rule, const OptionValue& value) {
    // The length is compared first and must match exactly: "light=(0,1,0)" fits its size of 3,
    // while "light=(0,1)" does not. A number in quotes is of kind Word and so fails the test of
    // the items below.
    if (static_cast<int>(value.list.size()) != rule.tupleSize) {
        return false;
    }
    return std::all_of(value.list.begin(), value.list.end(), [](const Option& item) {
        return item.name.empty() && item.value && IsFiniteNumber(*item.value);
    });
}

// The forms are tried in a fixed order and the first that fits decides; a value that fits none
// reaches the last line and is refused. The path names the option for messages and grows by
// "/name" at each level of sub-options, so a fault inside a list is reported as "lighting
// interpolation/faces" rather than "faces".
void CheckValue(const Rule& rule, const Option& option, const std::string& path) {
    const auto bad = [&] {
        throw OptionTextError("the value of " + Quoted(path) + " must be " + Expectation(rule));
    };
    // The parser refuses "no name = value", so a negated option has no value to check and only
    // needs to be a switch.
    if (option.negated) {
        if (!(rule.accepts & kSwitch)) {
            throw OptionTextError(Quoted(path) + " cannot be negated with \"no\"");
        }
        return;
    }
    const OptionValue* value = option.value.get();
    // A bare name turns a switch on, or is one of the "on" and "off" items of a list. Other kinds
    // of option need a value.
    if (!value) {
        if (!(rule.accepts & (kSwitch | kState))) {
            bad();
        }
        return;
    }
    // A state item is complete without a value, so "on=5" inside a list is refused with the
    // message that its value must be nothing.
    if (rule.accepts & kState) {
        bad();
    }
    // Tested before the word sets, so that a switch with words of its own accepts on and off
    // although they are not listed: "polygon handedness=off" passes here, "polygon
    // handedness=left" further down.
    if ((rule.accepts & kSwitch) && IsOnOff(*value)) {
        return;
    }
    // A number too large for a double gets its own message, since the form was right and only the
    // size was wrong. A value of another kind goes on to the forms below.
    if ((rule.accepts & kNumber) && value->kind == OptionValue::Kind::Number) {
        if (!IsFiniteNumber(*value)) {
            throw OptionTextError("the value of " + Quoted(path) + " is out of range");
        }
        return;
    }
    // Numbers pass as text too, so "title=2024" needs no quotes. A list is never text.
    if ((rule.accepts & kText) && value->kind != OptionValue::Kind::List) {
        return;
    }
    if (rule.accepts & kColor) {
        CheckColor(*value, path, bad);
        return;
    }
    if ((rule.accepts & kWords) && value->kind == OptionValue::Kind::Word) {
        if (!IsOneOfTheWords(rule, *value)) {
            bad();
        }
        return;
    }
    // This and the next form both take a list. A rule that had both flags would be checked as a
    // tuple only and never reach its sub-options, so the tables give an option one or the other.
    if ((rule.accepts & kTuple) && value->kind == OptionValue::Kind::List) {
        if (!IsNumberTuple(rule, *value)) {
            bad();
        }
        return;
    }
    if ((rule.accepts & kSub) && value->kind == OptionValue::Kind::List) {
        for (const Option& item : value->list) {
            // Numbers, quoted text and nested lists may stand unnamed in a list, as in "(5)". That
            // suits a tuple, but here each item has to select a rule by its name.
            if (item.name.empty()) {
                throw OptionTextError("the list of " + Quoted(path) +
                                      " holds a value without an option name");
            }
            const Rule* sub = Find(rule.sub, item.name);
            if (!sub) {
                throw OptionTextError("unknown option " + Quoted(item.name) + " in " +
                                      Quoted(path));
            }
            // Each item is checked by its own rule, which may again hold a list. The depth is
            // bounded by the tables as well as by the parser, since a rule without kSub refuses
            // sub-options.
            CheckValue(*sub, item, path + "/" + item.name);
        }
        return;
    }
    bad();
}

// Entry point for one top-level option: it finds the rule by name and starts the path with that
// name. The kind serves only to word the message.
void Check(std::span<const Rule> table, const Option& option, OptionKind kind) {
    if (option.name.empty()) {
        throw OptionTextError("a value without an option name");
    }
    const Rule* rule = Find(table, option.name);
    if (!rule) {
        throw OptionTextError(std::string("unknown ") + OptionKindNoun(kind) + " " +
                              Quoted(option.name));
    }
    CheckValue(*rule, option, option.name);
}

// Options that replace each other when merged: the same name, except that the bare "on" and
// "off" of a list are one setting.
std::string MergeKey(std::span<const Rule> table, const Option& option) {
    const Rule* rule = Find(table, option.name);
    if (rule && (rule->accepts & kState)) {
        // No table name starts with this control byte, so the shared key cannot collide with the
        // name of a real option.
        return "\x01state";
    }
    return option.name;
}

// Replaces or extends one option in the held list. Held "simple shadow=(on,blurring=2)" merged
// with "simple shadow=(off,opacity=1)" gives "simple shadow=(off,blurring=2,opacity=1)": "off"
// takes the place of "on", "blurring" stays and "opacity" is appended.
void MergeOne(std::span<const Rule> table, std::vector<Option>& held, const Option& option) {
    const std::string key = MergeKey(table, option);
    for (Option& existing : held) {
        if (MergeKey(table, existing) != key) {
            continue;
        }
        const Rule* rule = Find(table, option.name);
        const bool bothLists = existing.value && option.value && !existing.negated &&
                               existing.value->kind == OptionValue::Kind::List &&
                               option.value->kind == OptionValue::Kind::List;
        if (rule && (rule->accepts & kSub) && bothLists) {
            // Copy before changing: values may be shared with other holders.
            auto merged = std::make_shared<OptionValue>(*existing.value);
            // The copy above is one level deep: the values of its items are still shared with
            // other holders. That is enough, because a nested list that has to merge is copied
            // again by the inner call before it changes.
            for (const Option& item : option.value->list) {
                MergeOne(rule->sub, merged->list, item);
            }
            existing.value = std::move(merged);
        } else {
            // When either side is not a list, or the option has no sub-options, nothing of the old
            // value is kept. Setting a list after "no transparency" therefore drops the negation
            // as well.
            existing = option;
        }
        // One match ends the search, which relies on the held list having a single entry for each
        // key. Merging keeps it so by appending only when no entry matched.
        return;
    }
    held.push_back(option);
}

// System options are held as "name=on|off" so that their answer always reads the same way.
Option NormalisedSystemOption(const Option& option) {
    const Rule* rule = Find(kSystemRules, option.name);
    if (!rule || !(rule->accepts & kSwitch)) {
        return option;
    }
    // A bare name is on and "no name" is off; a written value then decides instead. "no errors"
    // becomes "errors=off" and "errors=ON" becomes "errors=on".
    bool on = !option.negated;
    if (option.value && IsOnOff(*option.value)) {
        on = LowerAscii(option.value->text) == "on";
    }
    Option out;
    out.name = option.name;
    // The value is newly made rather than changed in place, because the caller's option may share
    // its value with others.
    out.value = std::make_shared<OptionValue>();
    out.value->kind = OptionValue::Kind::Word;
    out.value->text = on ? "on" : "off";
    return out;
}

} // namespace

const char* OptionKindNoun(OptionKind kind) {
    switch (kind) {
    case OptionKind::Rendering:
        return "rendering option";
    case OptionKind::Heuristics:
        return "heuristic";
    case OptionKind::Driver:
        return "driver option";
    case OptionKind::System:
        return "system option";
    case OptionKind::Color:
        return "colour option";
    case OptionKind::Visibility:
        return "visibility option";
    }
    return "option";
}

std::vector<Option> ParseChecked(OptionKind kind, const std::string& text) {
    std::vector<Option> options;
    // Syntax errors are turned into the same type as rule errors, so a caller handles one
    // exception for both. The position is kept by writing it into the message.
    try {
        options = ParseOptions(text);
    } catch (const OptionSyntaxError& e) {
        throw OptionTextError(std::string(e.what()) + " at position " +
                              std::to_string(e.position()));
    }
    // The first option that fails ends the call, so a text is accepted whole or not at all and
    // nothing half checked reaches MergeOptions.
    for (const Option& option : options) {
        Check(TableOf(kind), option, kind);
    }
    return options;
}

// Options are merged in the order of the text, so within one set the last value wins:
// "debug=1,debug=2" leaves a single "debug=2" at the place of the first. The options must have
// passed ParseChecked for the same kind, since no value is checked here.
void MergeOptions(OptionKind kind, std::vector<Option>& held, const std::vector<Option>& set) {
    for (const Option& option : set) {
        if (kind == OptionKind::System) {
            MergeOne(TableOf(kind), held, NormalisedSystemOption(option));
        } else {
            MergeOne(TableOf(kind), held, option);
        }
    }
}

// The name is compared exactly and has to be given in lower case. The first entry found decides,
// which is enough for a list built by MergeOptions.
bool SwitchState(const std::vector<Option>& held, const std::string& name, bool fallback) {
    for (const Option& option : held) {
        if (option.name != name) {
            continue;
        }
        if (option.negated) {
            return false;
        }
        if (option.value && IsOnOff(*option.value)) {
            return LowerAscii(option.value->text) == "on";
        }
        // A value other than on or off also means on: "anti-alias=4" or a list of sub-options
        // turns the option on.
        return true;
    }
    return fallback;
}

} // namespace hoops::detail

namespace hoops {

std::vector<std::string> AcceptedOptionNames(OptionTable table) {
    using detail::OptionKind;
    const auto kind = [table] {
        switch (table) {
        case OptionTable::Rendering:
            return OptionKind::Rendering;
        case OptionTable::Heuristics:
            return OptionKind::Heuristics;
        case OptionTable::Driver:
            return OptionKind::Driver;
        case OptionTable::System:
            return OptionKind::System;
        case OptionTable::Color:
            return OptionKind::Color;
        case OptionTable::Visibility:
            break;
        }
        return OptionKind::Visibility;
    }();
    std::vector<std::string> names;
    for (const detail::Rule& rule : detail::TableOf(kind)) {
        names.emplace_back(rule.name);
    }
    return names;
}

} // namespace hoops
