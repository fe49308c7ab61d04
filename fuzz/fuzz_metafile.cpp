// Metafile reader: any text either loads or is refused with a MetafileError; what loads
// writes back to a text that loads to the same scene (the same text again).
#include "FuzzTarget.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

HC_KEY FreshSegment(const char* name) {
    const HC_KEY key = HC_Open_Segment(name);
    HC_Close_Segment();
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    hoops::Reset();
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    const HC_KEY first = FreshSegment("/first");
    try {
        hoops::ReadMetafileText(first, text, "fuzz input");
    } catch (const hoops::MetafileError&) {
        if (!hoops::ShowContents(first).empty()) {
            std::abort(); // a refused file must load nothing
        }
        return 0;
    }
    const std::string written = hoops::WriteMetafileText(first);
    const HC_KEY second = FreshSegment("/second");
    hoops::ReadMetafileText(second, written, "written text");
    if (hoops::WriteMetafileText(second) != written) {
        std::abort();
    }
    return 0;
}
