// The GLSL programs of the renderer, built once per graphics context.
#pragma once

#include "GlObjects.h"

namespace hoops::render::detail {

struct Programs {
    Program faces;       // lit shells (also mirrored, for the reflection)
    Program lines;       // polylines in their colour
    Program points;      // round dots: markers and line corners
    Program mask;        // the shadow's shape: the model projected onto its plane
    Program blur;        // one direction of a box blur of the mask
    Program composite;   // the blurred mask laid over the background
    Program blurImage;   // one direction of a box blur of every channel (the reflection)
    Program layImage;    // an image (the reflection) laid over the target
    Program groundShade; // the shadow map's shade on the ground under the model
};

// Builds them in the current context. Throws std::runtime_error with the compiler's log when a
// program does not build.
Programs BuildPrograms();

} // namespace hoops::render::detail
