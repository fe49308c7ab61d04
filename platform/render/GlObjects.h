// RAII owners of GL objects, for the current context, and the check of GL's error flag.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace hoops::render::detail {

// Throws std::runtime_error "cannot render: OpenGL error 0x.... <step>" when GL has noted an
// error since the last check.
inline void CheckGl(const char* step) {
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(error));
        throw std::runtime_error(std::string("cannot render: OpenGL error ") + code + " " + step);
    }
}

// The delete function is part of the type, so a buffer cannot be passed where a texture is
// expected. Declaring the moves rules out copies, which would delete one name twice.
template <void (*Delete)(GLsizei, const GLuint*)> class GlNames {
public:
    GlNames() = default;
    explicit GlNames(GLuint name) : m_name(name) {}
    ~GlNames() {
        // Zero means nothing is owned, as after a default construction or a move. Otherwise the
        // context that made the name has to be current here.
        if (m_name) {
            Delete(1, &m_name);
        }
    }
    GlNames(GlNames&& other) noexcept : m_name(std::exchange(other.m_name, 0)) {}
    GlNames& operator=(GlNames&& other) noexcept {
        // The old name passes to other and is deleted when that object is destroyed, not at once.
        // A move onto itself changes nothing.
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
inline void deleteQueries(GLsizei n, const GLuint* names) {
    glDeleteQueries(n, names);
}
// Programs are deleted one at a time; GlNames only ever holds one name.
inline void deleteProgram(GLsizei, const GLuint* name) {
    glDeleteProgram(*name);
}

using Buffer = GlNames<deleteBuffers>;
using VertexArray = GlNames<deleteVertexArrays>;
using Framebuffer = GlNames<deleteFramebuffers>;
using Renderbuffer = GlNames<deleteRenderbuffers>;
using Texture = GlNames<deleteTextures>;
using Program = GlNames<deleteProgram>;
using Query = GlNames<deleteQueries>;

} // namespace hoops::render::detail
