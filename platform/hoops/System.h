// The one process-wide graphics system: the scene, the stack of open segments, the system
// options and the hooks.
#pragma once

#include "Scene.h"

#include <hoops/HoopsSystem.h>

#include <vector>

namespace hoops::detail {

struct System {
    Scene scene;
    std::vector<HC_KEY> open; // innermost last
    std::vector<Option> systemOptions;
    TraceSink trace;
    ErrorHandler handler;
    DisplaySink display;

    System();
};

System& TheSystem();
void ResetSystem();

// The innermost open segment; throws Refusal when none is open.
HC_KEY OpenSegmentOrRefuse();
// Resolves a segment name: relative to the innermost open segment (the root when none is
// open), absolute when it starts with "/"; "." names the segment it is relative to.
// With `create`, missing segments on the way are made.
HC_KEY ResolveSegment(const std::string& name, bool create);

} // namespace hoops::detail
