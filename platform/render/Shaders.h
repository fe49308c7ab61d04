// The GLSL programs of the renderer, compiled once per process.
#pragma once

#include "GlObjects.h"

namespace hoops::render::detail {

struct Programs {
    Program faces;     // lit shells
    Program lines;     // polylines in their colour
    Program points;    // round dots: markers and line corners
    Program mask;      // the shadow's shape: the model projected onto its plane
    Program blur;      // one direction of a box blur of the mask
    Program composite; // the blurred mask laid over the background
};

// Throws std::runtime_error with the compiler's log when a program does not build.
const Programs& ThePrograms();

} // namespace hoops::render::detail
