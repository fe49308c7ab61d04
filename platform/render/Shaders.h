// The GLSL programs of the renderer, each built at its first use in a graphics context and kept
// with it: a picture compiles only the programs of the passes it draws.
#pragma once

#include "GlObjects.h"

#include <array>
#include <cstddef>

namespace hoops::render::detail {

class Programs {
public:
    // Each builds its program in the current context when first asked. Throws
    // std::runtime_error with the compiler's log when the program does not build; it is tried
    // again at the next request.
    const Program& faces() { return built(Kind::faces); } // lit shells (also mirrored)
    // faces() for a picture without fog, shadow map, screen door or fading, which needs less
    // compiling and draws the same pixels.
    const Program& plainFaces() { return built(Kind::plainFaces); }
    const Program& lines() { return built(Kind::lines); }   // polylines in their colour
    const Program& points() { return built(Kind::points); } // round dots: markers, line corners
    // The shadow's shape: the model projected onto its plane (also the shadow map's depth).
    const Program& mask() { return built(Kind::mask); }
    const Program& blur() { return built(Kind::blur); } // one direction of a blur of the mask
    // The blurred mask laid over the background.
    const Program& composite() { return built(Kind::composite); }
    // One direction of a box blur of every channel (the reflection).
    const Program& blurImage() { return built(Kind::blurImage); }
    // An image (the reflection) laid over the target.
    const Program& layImage() { return built(Kind::layImage); }
    // The shadow map's shade on the ground under the model.
    const Program& groundShade() { return built(Kind::groundShade); }

private:
    enum class Kind : std::size_t {
        faces,
        lines,
        points,
        mask,
        blur,
        composite,
        blurImage,
        layImage,
        groundShade,
        plainFaces,
        count
    };

    const Program& built(Kind kind);

    std::array<Program, static_cast<std::size_t>(Kind::count)> m_programs;
};

} // namespace hoops::render::detail
