// Metafile reader: any text either loads or is refused with a MetafileError; what loads
// writes back to a text that loads to the same scene (the same text again). Read in pieces of
// a few bytes, so that every token may be cut by a refill, the text gives the same scene or
// the same refusal.
#include "FuzzTarget.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HC_KEY FreshSegment(const char* name) {
    const HC_KEY key = HC_Open_Segment(name);
    HC_Close_Segment();
    return key;
}

// The outcome of reading the text in pieces of 1 to 7 bytes: the written scene, or the error.
std::string ReadInPieces(const std::string& text) {
    const HC_KEY segment = FreshSegment("/pieces");
    std::size_t at = 0;
    std::size_t piece = text.size() % 7;
    try {
        hoops::ReadMetafileStream(
            segment,
            [&](char* buffer, std::size_t size) {
                piece = piece % 7 + 1;
                const std::size_t n = std::min({piece, size, text.size() - at});
                std::memcpy(buffer, text.data() + at, n);
                at += n;
                return n;
            },
            "fuzz input");
    } catch (const hoops::MetafileError& error) {
        return std::string("refused: ") + error.what();
    }
    return hoops::WriteMetafileText(segment);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    hoops::Reset();
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    const HC_KEY first = FreshSegment("/first");
    try {
        hoops::ReadMetafileText(first, text, "fuzz input");
    } catch (const hoops::MetafileError& error) {
        if (!hoops::ShowContents(first).empty()) {
            std::abort(); // a refused file must load nothing
        }
        if (ReadInPieces(text) != std::string("refused: ") + error.what()) {
            std::abort();
        }
        return 0;
    }
    const std::string written = hoops::WriteMetafileText(first);
    if (ReadInPieces(text) != written) {
        std::abort();
    }
    const HC_KEY second = FreshSegment("/second");
    hoops::ReadMetafileText(second, written, "written text");
    if (hoops::WriteMetafileText(second) != written) {
        std::abort();
    }
    return 0;
}
