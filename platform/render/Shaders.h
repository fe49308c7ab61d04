// The GLSL programs of the renderer, each built at its first use in a graphics context and kept
// with it: a picture compiles only the programs of the passes it draws.
#pragma once

#include "GlObjects.h"

#include <array>
#include <cstddef>

namespace hoops::render::detail {

// What a faces program is built for; the bits combine.
enum FacesVariant : unsigned {
    kPeeledFaces = 1u << 0,       // one layer of depth peeling, colour times alpha
    kCornerLitFaces = 1u << 1,    // lit at the corners, the colours interpolated ("gouraud")
    kScreenLinearFaces = 1u << 2, // interpolated across the screen ("no perspective correction")
    // Without fog, shadow map, screen door, fading, mirror image or local viewer, those parts
    // left out where their uniforms would turn them off: the same pixels, much less for the
    // driver to compile, and no position or clip distance passed from corner to pixel.
    kPlainFaces = 1u << 3,
    kFacesVariants = 1u << 4,
};

class Programs {
public:
    // Each builds its program in the current context when first asked. Throws
    // std::runtime_error with the compiler's log when the program does not build; it is tried
    // again at the next request.
    // Lit shells (also mirrored), of a FacesVariant.
    const Program& faces(unsigned variant = 0);
    // Polylines in their colour, and round dots (markers, line corners) with "dots" set; plain:
    // without the fog (the same pixels where it is off, and less for the driver to compile).
    const Program& lines(bool plain = false) {
        return built(plain ? Kind::plainLines : Kind::lines);
    }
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
        lines,
        plainLines,
        mask,
        blur,
        composite,
        blurImage,
        layImage,
        groundShade,
        count
    };

    const Program& built(Kind kind);

    std::array<Program, static_cast<std::size_t>(Kind::count)> m_programs;
    std::array<Program, kFacesVariants> m_faces;
};

} // namespace hoops::render::detail
