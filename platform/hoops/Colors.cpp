// Colour names and the colours a segment holds.
#include <hoops/HoopsSystem.h>

#include "System.h"
#include "TextForms.h"

#include <charconv>

namespace hoops {

namespace {

// The table gives r, g and b only, so a named colour keeps the transmission an Rgb starts with.
struct NamedRgb {
    std::string_view name;
    Rgb rgb;
};

// Names must be in lower case, as NamedColor lowers only the name it is asked for.
constexpr NamedRgb kColorNames[] = {
    {"black", {0, 0, 0}},
    {"white", {1, 1, 1}},
    {"gray", {0.5f, 0.5f, 0.5f}},
    {"grey", {0.5f, 0.5f, 0.5f}},
    {"light gray", {0.75f, 0.75f, 0.75f}},
    {"light grey", {0.75f, 0.75f, 0.75f}},
    {"dark gray", {0.25f, 0.25f, 0.25f}},
    {"dark grey", {0.25f, 0.25f, 0.25f}},
    {"red", {1, 0, 0}},
    {"green", {0, 1, 0}},
    {"blue", {0, 0, 1}},
    {"yellow", {1, 1, 0}},
    {"cyan", {0, 1, 1}},
    {"magenta", {1, 0, 1}},
    {"orange", {1, 0.5f, 0}},
    {"brown", {0.6f, 0.3f, 0.1f}},
    {"pink", {1, 0.7f, 0.75f}},
    {"purple", {0.5f, 0, 0.5f}},
    {"navy", {0, 0, 0.5f}},
    {"olive", {0.5f, 0.5f, 0}},
    {"teal", {0, 0.5f, 0.5f}},
    {"tan", {0.82f, 0.7f, 0.55f}},
};

// Strips a leading plus sign, which std::from_chars does not accept: "+0.5" gives 0.5. Text that
// is no number leaves the level at 0.
float Level(const OptionValue& value) {
    float f = 0;
    std::string_view text = value.text;
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::from_chars(text.data(), text.data() + text.size(), f);
    return f;
}

// A held colour value: checked when it was set, so a name is known and a list has r, g and b
// and perhaps a transmission.
Rgb ColorOf(const OptionValue& value) {
    if (value.kind != OptionValue::Kind::List) {
        return NamedColor(value.text).value_or(Rgb{});
    }
    Rgb rgb;
    for (const Option& item : value.list) {
        // The value is read without a test, so every item in a held list must have one. Any name
        // other than r, g or b sets the transmission.
        const float f = Level(*item.value);
        (item.name == "r"   ? rgb.r
         : item.name == "g" ? rgb.g
         : item.name == "b" ? rgb.b
                            : rgb.transmission) = f;
    }
    return rgb;
}

} // namespace

// Ignores case but not spacing: "Light Gray" is found, while a doubled space between the words
// gives nullopt.
std::optional<Rgb> NamedColor(std::string_view name) {
    const std::string lower = detail::LowerAscii(name);
    for (const NamedRgb& known : kColorNames) {
        if (lower == known.name) {
            return known.rgb;
        }
    }
    return std::nullopt;
}

std::string ShowColor(HC_KEY segment) {
    return FormatOptions(detail::TheSystem().scene.Segment(segment).attributes.color);
}

// Looks only at what this segment itself holds, not at its owners. An option without a value
// counts as no colour.
std::optional<Rgb> SegmentColor(HC_KEY segment, std::string_view geometry) {
    for (const Option& option : detail::TheSystem().scene.Segment(segment).attributes.color) {
        if (option.name == geometry && option.value) {
            return ColorOf(*option.value);
        }
    }
    return std::nullopt;
}

} // namespace hoops
