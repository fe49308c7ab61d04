// RAII owners of GL objects, for the current context.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <utility>

namespace hoops::render::detail {

template <void (*Delete)(GLsizei, const GLuint*)> class GlNames {
public:
    GlNames() = default;
    explicit GlNames(GLuint name) : m_name(name) {}
    ~GlNames() {
        if (m_name) {
            Delete(1, &m_name);
        }
    }
    GlNames(GlNames&& other) noexcept : m_name(std::exchange(other.m_name, 0)) {}
    GlNames& operator=(GlNames&& other) noexcept {
        std::swap(m_name, other.m_name);
        return *this;
    }
    GLuint get() const { return m_name; }

private:
    GLuint m_name = 0;
};

inline void deleteBuffers(GLsizei n, const GLuint* names) {
    glDeleteBuffers(n, names);
}
inline void deleteVertexArrays(GLsizei n, const GLuint* names) {
    glDeleteVertexArrays(n, names);
}
inline void deleteFramebuffers(GLsizei n, const GLuint* names) {
    glDeleteFramebuffers(n, names);
}
inline void deleteRenderbuffers(GLsizei n, const GLuint* names) {
    glDeleteRenderbuffers(n, names);
}
inline void deleteTextures(GLsizei n, const GLuint* names) {
    glDeleteTextures(n, names);
}

using Buffer = GlNames<deleteBuffers>;
using VertexArray = GlNames<deleteVertexArrays>;
using Framebuffer = GlNames<deleteFramebuffers>;
using Renderbuffer = GlNames<deleteRenderbuffers>;
using Texture = GlNames<deleteTextures>;

class Program {
public:
    Program() = default;
    explicit Program(GLuint name) : m_name(name) {}
    ~Program() {
        if (m_name) {
            glDeleteProgram(m_name);
        }
    }
    Program(Program&& other) noexcept : m_name(std::exchange(other.m_name, 0)) {}
    Program& operator=(Program&& other) noexcept {
        std::swap(m_name, other.m_name);
        return *this;
    }
    GLuint get() const { return m_name; }

private:
    GLuint m_name = 0;
};

} // namespace hoops::render::detail
