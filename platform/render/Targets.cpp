#include "Targets.h"

#include <stdexcept>
#include <string>

namespace hoops::render::detail {

namespace {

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
    if (samples > 0) {
        target += " with " + std::to_string(samples) + " samples";
    }
    throw std::runtime_error("cannot render: the driver cannot make a " + target);
}

} // namespace

Target::Target(int samples, int width, int height)
    : color(storage(GL_RGBA8, samples, width, height)),
      depth(storage(GL_DEPTH_COMPONENT24, samples, width, height)) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    framebuffer = Framebuffer(name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.get());
    CheckGl("making the picture's target");
    requireComplete(width, height, samples);
}

const Target& MultisampledTarget::Use(int samples, int width, int height) {
    if (!m_target) {
        m_target = std::make_unique<Target>(samples, width, height);
    } else if (samples != m_samples || width != m_width || height != m_height) {
        specify(m_target->color, GL_RGBA8, samples, width, height);
        specify(m_target->depth, GL_DEPTH_COMPONENT24, samples, width, height);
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
