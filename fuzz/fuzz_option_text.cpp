// Option texts: parsing never crashes, and what parses formats to a text that parses to the
// same canonical text. The same bytes go through the HC_ setters with the display off.
#include "FuzzTarget.h"

#include <hoops/HoopsSystem.h>
#include <hoops/OptionText.h>
#include <hoops/hc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckCanonicalForm(const std::string& text) {
    std::string canonical;
    try {
        canonical = hoops::FormatOptions(hoops::ParseOptions(text));
    } catch (const hoops::OptionSyntaxError&) {
        return;
    }
    // A canonical text must parse, and format to itself.
    if (hoops::FormatOptions(hoops::ParseOptions(canonical)) != canonical) {
        std::abort();
    }
}

void SetThroughTheApi(const std::string& text) {
    hoops::Reset();
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    const HC_KEY segment = HC_Open_Segment("/fuzz");
    (void)segment;
    HC_Set_Rendering_Options(text.c_str());
    HC_Set_Heuristics(text.c_str());
    HC_Set_Driver_Options(text.c_str());
    char answer[HC_MAX_ANSWER + 1];
    HC_Show_Driver_Options(answer);
    HC_Close_Segment();
    HC_Define_System_Options(text.c_str());
    HC_Show_System_Options(answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckCanonicalForm(text);
    SetThroughTheApi(text);
    return 0;
}
