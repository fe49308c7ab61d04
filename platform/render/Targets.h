// The framebuffers a picture is drawn into.
#pragma once

#include "GlObjects.h"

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
