// The framebuffers a picture is drawn into.
#pragma once

#include "GlObjects.h"

#include <array>
#include <memory>

namespace hoops::render::detail {

// A colour and depth target, multisampled (samples > 0) or not, bound once made.
struct Target {
    Renderbuffer color;
    Renderbuffer depth;
    Framebuffer framebuffer; // deleted first, before what is attached to it

    Target(int samples, int width, int height);
};

// A colour texture with a depth buffer, to draw a part of the picture into and read it back
// in a later pass (the reflection), bound once made.
struct ImageTarget {
    Texture color;
    Renderbuffer depth;
    Framebuffer framebuffer;

    ImageTarget(int width, int height);
};

// A depth texture that programs compare depths with (the shadow map), bound once made.
struct DepthTarget {
    Texture depth;
    Framebuffer framebuffer;

    explicit DepthTarget(int side);
};

// Depth peeling's targets: the layer being peeled (colour times alpha, half floats) with its
// depth in one of two textures while the other holds the layer before's, and the sum of the
// layers so far. Each framebuffer draws into the layer with one of the depths.
struct PeelTarget {
    Texture layer;
    std::array<Texture, 2> depths;
    std::array<Framebuffer, 2> layerFramebuffers;
    Texture sum;
    Framebuffer sumFramebuffer;

    PeelTarget(int width, int height);
};

// A target kept with the context (the multisampled one, and the plain one a picture is resolved
// into) and given new storage when the size or the samples change. Deleting multisampled
// renderbuffers leaves a block inside llvmpipe that nothing points to any more (a leak checker
// reports it), so they are made once.
class MultisampledTarget {
public:
    const Target& Use(int samples, int width, int height);

private:
    std::unique_ptr<Target> m_target;
    int m_samples = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace hoops::render::detail
