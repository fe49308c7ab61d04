// Mesh importer: the first byte picks the format (STL, OFF, OBJ or PLY, the smallest text and
// binary formats), the rest is the file. Any bytes either read into a checked model, which then
// goes into segments and out again, or are refused with a ModelFormatError; nothing else leaves
// the read, and nothing crashes.
#include "FuzzTarget.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <modelio/ModelFiles.h>

#include <cstdlib>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMO_LEAK_CHECKED 1
#endif

#ifdef LUMO_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>

// The Open Asset Import Library's STL reader (5.2) drops the mesh and the node it was building
// when it throws on a malformed text file (a kilobyte or two per refused file; see
// regressions/mesh_import/stl-reader-leak). The library is built without frame pointers, so
// its allocations can only be told apart by the library.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}
#endif

namespace {

constexpr const char* kFormats[] = {"stl", "off", "obj", "ply"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string extension = kFormats[data[0] % 4];
    modelio::Model model;
    try {
        model = modelio::ReadModelBytes(data + 1, size - 1, extension, "fuzz input." + extension);
    } catch (const modelio::ModelFormatError&) {
        return 0;
    }
    hoops::Reset();
    hoops::SetErrorHandler([](const hoops::Report&) { std::abort(); }); // a checked model fits
    const HC_KEY owner = HC_Create_Segment("/model");
    const HC_KEY key = modelio::InsertModel(model, owner);
    if (hoops::ShowContents(owner).size() != 1 || !hoops::ShowBounds(key)) {
        std::abort();
    }
    hoops::Reset();
    return 0;
}
