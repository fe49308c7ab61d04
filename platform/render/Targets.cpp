/*
 * Allocates the textures, renderbuffers and framebuffers that the passes draw into, and checks
 * each framebuffer before it is used. Storage is made first, in the member initialisers; it is
 * then attached to a framebuffer that stays bound, because the attach calls and requireComplete
 * act on whatever is bound. A combination the driver refuses ends in a std::runtime_error.
 * MultisampledTarget differs from the rest in keeping its objects and replacing just their
 * storage.
 */
#include "Targets.h"

#include <stdexcept>
#include <string>

namespace hoops::render::detail {

namespace {

// Works on a fresh renderbuffer and on one already attached: new storage replaces the old under
// the same name, so the framebuffer's attachment holds. Zero samples gives ordinary single-sampled
// storage.
void specify(const Renderbuffer& buffer, GLenum format, int samples, int width, int height) {
    glBindRenderbuffer(GL_RENDERBUFFER, buffer.get());
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

Renderbuffer storage(GLenum format, int samples, int width, int height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    Renderbuffer buffer(name);
    specify(buffer, format, samples, width, height);
    return buffer;
}

// The bound framebuffer, a target of that size and samples (0: not multisampled), must be
// complete.
void requireComplete(int width, int height, int samples) {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        return;
    }
    std::string target = std::to_string(width) + "x" + std::to_string(height) + " target";
    // Samples are named when there are any, as in "800x600 target with 4 samples", since a lower
    // count may work at the same size.
    if (samples > 0) {
        target += " with " + std::to_string(samples) + " samples";
    }
    throw std::runtime_error("cannot render: the driver cannot make a " + target);
}

// Reserves the pixels without filling them (null data), so they are undefined until a pass clears
// or draws them. The texture is still bound on return, and DepthTarget relies on that to set
// further parameters.
Texture texture(GLenum format, GLenum layout, GLenum type, int width, int height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    Texture made(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, layout, type,
                 nullptr);
    // Only level 0 exists. The default minifying filter reads mipmaps and would make the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return made;
}

Framebuffer boundFramebuffer() {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    return Framebuffer(name);
}

} // namespace

ImageTarget::ImageTarget(int width, int height)
    : color(texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height)),
      depth(storage(GL_DEPTH_COMPONENT24, 0, width, height)), framebuffer(boundFramebuffer()) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.get(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.get());
    CheckGl("making an image target");
    requireComplete(width, height, 0);
}

DepthTarget::DepthTarget(int side)
    : depth(texture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, side, side)),
      framebuffer(boundFramebuffer()) {
    // Compared in the program: a fragment's depth from the light against the nearest there.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // The comparison passes where the reference is at most the stored depth: against a stored
    // 0.40, 0.40 passes and 0.41 fails.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth.get(), 0);
    // There is no colour attachment, so colour drawing and reading are turned off; otherwise some
    // GL versions call the framebuffer incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    CheckGl("making the shadow map");
    requireComplete(side, side, 0);
}

// Both layer framebuffers share one colour texture and differ in their depth, so binding the other
// one swaps the depths without copying, and the depth not attached can be read meanwhile. Half
// floats keep faint layers: a colour of 0.5 at alpha 0.002 adds 0.001, under half a step of 8 bits
// (1/255), which would round to nothing.
PeelTarget::PeelTarget(int width, int height)
    : layer(texture(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, width, height)),
      depths{texture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width, height),
             texture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width, height)},
      sum(texture(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, width, height)) {
    for (std::size_t i = 0; i < 2; ++i) {
        layerFramebuffers[i] = boundFramebuffer();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layer.get(), 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depths[i].get(),
                               0);
        // Checked inside the loop, as the next turn binds another framebuffer.
        requireComplete(width, height, 0);
    }
    sumFramebuffer = boundFramebuffer();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sum.get(), 0);
    CheckGl("making depth peeling's targets");
    requireComplete(width, height, 0);
}

Target::Target(int samples, int width, int height)
    : color(storage(GL_RGBA8, samples, width, height)),
      depth(storage(GL_DEPTH_COMPONENT24, samples, width, height)) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    // Owned before the check below, so that a throw there still deletes the name.
    framebuffer = Framebuffer(name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.get());
    CheckGl("making the picture's target");
    requireComplete(width, height, samples);
}

// The reference stays good across calls, since a resize changes the storage and not the Target.
// Making and resizing leave the framebuffer bound; a call with unchanged numbers touches no GL
// state, so it binds nothing.
const Target& MultisampledTarget::Use(int samples, int width, int height) {
    if (!m_target) {
        m_target = std::make_unique<Target>(samples, width, height);
    } else if (samples != m_samples || width != m_width || height != m_height) {
        specify(m_target->color, GL_RGBA8, samples, width, height);
        specify(m_target->depth, GL_DEPTH_COMPONENT24, samples, width, height);
        // Completeness depends on the storage, so it has to be checked again, and the check looks
        // at the bound framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, m_target->framebuffer.get());
        CheckGl("resizing the multisampled target");
        requireComplete(width, height, samples);
    }
    m_samples = samples;
    m_width = width;
    m_height = height;
    return *m_target;
}

} // namespace hoops::render::detail
