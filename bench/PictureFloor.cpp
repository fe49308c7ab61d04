/*
 * Draws a segment tree's faces, lines and markers off screen through EGL and OpenGL, and hands the
 * pixels back as an image. Construction makes the context current and builds the one shader
 * program; Load must follow before the first Draw, because it creates the framebuffers, fills the
 * vertex buffers and measures the bounds from which Draw takes its depth range. State carries all
 * of this between calls. The context is made current only in the constructor, so later calls rely
 * on the same thread with that context still current.
 */
#include "PictureFloor.h"

#include <hoops/HoopsSystem.h>

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumobench {

namespace {

// Location 0 is the attribute index that Draw enables and points at a buffer. The point size of 6
// pixels matters only to the markers.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 transform;
void main() {
    gl_Position = transform * vec4(position, 1.0);
    gl_PointSize = 6.0;
})";

const char* const kFragmentShader = R"(#version 330 core
uniform vec4 colour;
out vec4 fragment;
void main() { fragment = colour; })";

// Needs a current context, as all GL calls here do. The null length passed with the source means
// the text is read up to its terminating zero.
GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        throw std::runtime_error("the floor's shader does not compile");
    }
    return shader;
}

using Matrix = std::array<float, 16>; // column-major

// An orthographic view of the camera's field at the target, widened to the image's aspect,
// with the depth range from the geometry's distance along the line of sight.
Matrix viewTransform(const hoops::render::Camera& camera, double aspect, double nearest,
                     double farthest) {
    // From target towards eye, so the view's z axis points at the viewer. The position must differ
    // from the target, or normalise divides by zero.
    std::array<double, 3> back{};
    for (int i = 0; i < 3; ++i)
        back[i] = camera.position[i] - camera.target[i];
    const auto normalise = [](std::array<double, 3> v) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<double, 3>{v[0] / length, v[1] / length, v[2] / length};
    };
    const auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    const std::array<double, 3> z = normalise(back);
    // The up vector need not be perpendicular to the line of sight, but must not be parallel to
    // it: the cross product would then have no length. y needs no normalising, being the cross
    // product of two perpendicular unit vectors.
    const std::array<double, 3> x = normalise(cross(camera.up, z));
    const std::array<double, 3> y = cross(z, x);
    double halfWidth = camera.fieldWidth / 2;
    double halfHeight = camera.fieldHeight / 2;
    // One half extent grows and neither shrinks, so the camera's whole field stays in the picture.
    // A field of 4 by 2 has halves 2 and 1: at aspect 4 the half width becomes 4, at aspect 1 the
    // half height becomes 2.
    if (halfWidth / halfHeight < aspect) {
        halfWidth = halfHeight * aspect;
    } else {
        halfHeight = halfWidth / aspect;
    }
    // Flat geometry seen face on has nearest equal to farthest; the floor on the depth keeps the
    // divisions below finite.
    const double depth = std::max(farthest - nearest, 1e-6);
    // The zeros left in elements 3, 7 and 11, with the 1 in element 15, keep w at 1, so there is
    // no perspective division.
    Matrix m{};
    for (int column = 0; column < 3; ++column) {
        m[column * 4 + 0] = static_cast<float>(x[column] / halfWidth);
        m[column * 4 + 1] = static_cast<float>(y[column] / halfHeight);
        m[column * 4 + 2] = static_cast<float>(-2 * z[column] / depth);
    }
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    // Moves the target to the picture's centre: for a point p, the first row gives dot(x, p -
    // target) / halfWidth, which is 0 at the target and 1 at the right edge.
    m[12] = static_cast<float>(-dot(x, camera.target) / halfWidth);
    m[13] = static_cast<float>(-dot(y, camera.target) / halfHeight);
    // The distance in front of the eye, dot(z, eye - p), from [nearest, farthest] to -1..1.
    const double eyeZ = dot(z, camera.position);
    // With nearest 2 and farthest 6, a point at distance 2 gives (4 - 8) / 4 = -1 and one at
    // distance 6 gives (12 - 8) / 4 = 1.
    m[14] = static_cast<float>((2 * eyeZ - nearest - farthest) / depth);
    m[15] = 1;
    return m;
}

// The triangles (faces as fans), polylines and markers below a segment, as flat point lists.
struct Gathered {
    std::vector<float> triangles;
    std::vector<float> lines; // GL_LINES pairs: llvmpipe draws them quicker than strips
    std::vector<float> markers;
};

void push(std::vector<float>& out, const HC_POINT& p) {
    out.push_back(p.x);
    out.push_back(p.y);
    out.push_back(p.z);
}

// Walks the segment depth first and appends to out, so nested segments end up in the same three
// lists.
void gather(HC_KEY segment, Gathered& out) {
    for (const hoops::Entity& entity : hoops::ShowContents(segment)) {
        if (entity.type == hoops::Entity::Type::Segment) {
            gather(entity.key, out);
            continue;
        }
        const hoops::Geometry geometry = hoops::ShowGeometry(entity.key);
        switch (entity.type) {
        case hoops::Entity::Type::Shell:
            // The face list is a run of counts, each followed by that many point indices. The
            // entries 4, 0, 1, 2, 3 give the triangles 0 1 2 and 0 2 3, then the position moves on
            // by 5. A count's sign is dropped, and a count below 3 gives no triangle but is still
            // stepped over.
            for (std::size_t at = 0; at < geometry.faces.size();) {
                const int count = std::abs(geometry.faces[at]);
                for (int k = 1; k + 1 < count; ++k) {
                    push(out.triangles, geometry.points[geometry.faces[at + 1]]);
                    push(out.triangles, geometry.points[geometry.faces[at + 1 + k]]);
                    push(out.triangles, geometry.points[geometry.faces[at + 2 + k]]);
                }
                at += 1 + static_cast<std::size_t>(count);
            }
            break;
        case hoops::Entity::Type::Polyline:
            // Each inner point is stored twice, as the end of one pair and the start of the next:
            // 4 points become 3 pairs, or 6 vertices. A single point adds nothing.
            for (std::size_t i = 1; i < geometry.points.size(); ++i) {
                push(out.lines, geometry.points[i - 1]);
                push(out.lines, geometry.points[i]);
            }
            break;
        case hoops::Entity::Type::Marker:
            push(out.markers, geometry.points.front());
            break;
        case hoops::Entity::Type::Segment:
            break;
        }
    }
}

} // namespace

struct PictureFloor::State {
    int width = 0;
    int height = 0;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint program = 0;
    GLint transform = -1;
    GLint colour = -1;
    // Zero means that the faces go straight into the resolved framebuffer; Draw chooses its path
    // by this.
    GLuint multisampled = 0;
    GLuint resolved = 0;
    GLint samples = 1;
    // Multisampled colour and depth (none without multisampling), resolved colour and depth.
    std::array<GLuint, 4> renderbuffers{};
    GLuint vertexArray = 0;
    // Triangles, lines and markers in that order, the indices that Load uploads to and Draw binds.
    std::array<GLuint, 3> buffers{};
    Gathered geometry;
    // The box around all gathered points, in the geometry's own coordinates.
    std::array<double, 3> low{};
    std::array<double, 3> high{};
};

PictureFloor::PictureFloor(int width, int height) : m_state(new State) {
    State& s = *m_state;
    s.width = width;
    s.height = height;
    // An extension's entry point is fetched by name at run time. The surfaceless platform needs no
    // window system.
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    s.display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        throw std::runtime_error("the floor has no EGL display");
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No config is named because no surface is ever created; the context is made current without
    // one, and all drawing goes to framebuffer objects.
    s.context = eglCreateContext(s.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (s.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context)) {
        throw std::runtime_error("the floor has no OpenGL 3.3 context");
    }
    s.program = glCreateProgram();
    glAttachShader(s.program, compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(s.program, compile(GL_FRAGMENT_SHADER, kFragmentShader));
    glLinkProgram(s.program);
    s.transform = glGetUniformLocation(s.program, "transform");
    s.colour = glGetUniformLocation(s.program, "colour");

    glGenVertexArrays(1, &s.vertexArray);
    glGenBuffers(3, s.buffers.data());
}

namespace {

// The new renderbuffer must be bound first, since the storage calls act on the bound one. It stays
// bound on return.
GLuint storage(GLenum format, int samples, int width, int height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    // Not glRenderbufferStorageMultisample with 1: the driver rounds 1 up to its least
    // multisampled count (4 on llvmpipe), which made the large scene's floor draw 4 samples.
    if (samples > 1) {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    }
    return name;
}

// Both attachments must have the same sample count for the framebuffer to be complete, so
// MakeTarget creates colour and depth in matching pairs. The new framebuffer is left bound.
GLuint framebufferOf(GLuint colour, GLuint depth) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::runtime_error("the floor's target is incomplete");
    }
    return name;
}

} // namespace

void PictureFloor::MakeTarget(int samples) {
    State& s = *m_state;
    // On the first call these names are all zero, which GL's delete calls ignore, so the same code
    // serves first and repeated loads.
    glDeleteFramebuffers(1, &s.multisampled);
    glDeleteFramebuffers(1, &s.resolved);
    glDeleteRenderbuffers(static_cast<GLsizei>(s.renderbuffers.size()), s.renderbuffers.data());
    s.multisampled = 0;
    s.renderbuffers = {};
    s.samples = 1;
    // The pixels read back, with the depth that lines and markers are tested against.
    s.renderbuffers[2] = storage(GL_RGBA8, 1, s.width, s.height);
    s.renderbuffers[3] = storage(GL_DEPTH_COMPONENT24, 1, s.width, s.height);
    s.resolved = framebufferOf(s.renderbuffers[2], s.renderbuffers[3]);
    if (samples > 1) {
        s.renderbuffers[0] = storage(GL_RGBA8, samples, s.width, s.height);
        s.renderbuffers[1] = storage(GL_DEPTH_COMPONENT24, samples, s.width, s.height);
        s.multisampled = framebufferOf(s.renderbuffers[0], s.renderbuffers[1]);
        glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffers[0]);
        // The driver may allocate more samples than requested, so the real count is read back for
        // Samples to report.
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &s.samples);
    }
}

int PictureFloor::Samples() const {
    return m_state->samples;
}

// The context is released first, because EGL puts off destroying one that is still current.
// Buffers, framebuffers and the program go with the context, so they are not deleted one by one.
PictureFloor::~PictureFloor() {
    State& s = *m_state;
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.display, s.context);
    eglTerminate(s.display);
}

void PictureFloor::Load(HC_KEY segment, int samples) {
    State& s = *m_state;
    MakeTarget(samples);
    // Starts from empty lists, so a second Load replaces the earlier geometry instead of adding to
    // it.
    s.geometry = Gathered{};
    gather(segment, s.geometry);
    const auto upload = [&](int index, const std::vector<float>& points) {
        glBindBuffer(GL_ARRAY_BUFFER, s.buffers[static_cast<std::size_t>(index)]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(float)),
                     points.data(), GL_STATIC_DRAW);
    };
    upload(0, s.geometry.triangles);
    upload(1, s.geometry.lines);
    upload(2, s.geometry.markers);
    // Starting values beyond the range of a float, so the first point replaces both ends on each
    // axis.
    s.low = {1e300, 1e300, 1e300};
    s.high = {-1e300, -1e300, -1e300};
    for (const std::vector<float>* list :
         {&s.geometry.triangles, &s.geometry.lines, &s.geometry.markers}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            // The index modulo 3 is the axis, as each list holds whole x, y, z triples.
            s.low[i % 3] = std::min(s.low[i % 3], static_cast<double>((*list)[i]));
            s.high[i % 3] = std::max(s.high[i % 3], static_cast<double>((*list)[i]));
        }
    }
}

hoops::render::Image PictureFloor::Draw(const hoops::render::Camera& camera) {
    State& s = *m_state;
    // The depth range: the distance of the bounds' corners along the line of sight.
    std::array<double, 3> sight{};
    for (int i = 0; i < 3; ++i)
        sight[i] = camera.target[i] - camera.position[i];
    const double length =
        std::sqrt(sight[0] * sight[0] + sight[1] * sight[1] + sight[2] * sight[2]);
    double nearest = 1e300;
    double farthest = -1e300;
    for (int corner = 0; corner < 8; ++corner) {
        double d = 0;
        for (int i = 0; i < 3; ++i) {
            // Each bit of the corner number picks the high or low end of one axis: corner 5,
            // binary 101, takes high x, low y and high z. Distance along the sight line is linear,
            // so the eight corners bound every point in the box.
            const double c = (corner >> i & 1) != 0 ? s.high[i] : s.low[i];
            d += (c - camera.position[i]) * sight[i] / length;
        }
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    const Matrix transform =
        viewTransform(camera, static_cast<double>(s.width) / s.height, nearest, farthest);

    // As the renderer draws: the faces into the multisampled target, resolved with their
    // depth, then lines and markers into the resolved target (all there without
    // multisampling).
    glBindFramebuffer(GL_FRAMEBUFFER, s.multisampled != 0 ? s.multisampled : s.resolved);
    glViewport(0, 0, s.width, s.height);
    glEnable(GL_DEPTH_TEST);
    // Without this the shader's gl_PointSize is ignored and the context's fixed point size
    // applies.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(s.program);
    glUniformMatrix4fv(s.transform, 1, GL_FALSE, transform.data());
    glBindVertexArray(s.vertexArray);
    glEnableVertexAttribArray(0);
    const auto bind = [&](int index) {
        glBindBuffer(GL_ARRAY_BUFFER, s.buffers[static_cast<std::size_t>(index)]);
        // The attribute remembers the buffer bound at this moment, so binding another buffer alone
        // would not switch the source; the pointer is set again for each kind.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    };
    bind(0);
    glUniform4f(s.colour, 0.9F, 0.8F, 0.6F, 1);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.geometry.triangles.size() / 3));
    if (s.multisampled != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.multisampled);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.resolved);
        // Copying the depth too lets faces hide the lines and markers drawn next. A blit that
        // includes depth must use GL_NEAREST, and one from a multisampled source needs rectangles
        // of equal size.
        glBlitFramebuffer(0, 0, s.width, s.height, 0, 0, s.width, s.height,
                          GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, s.resolved);
    }
    bind(1);
    glUniform4f(s.colour, 0.3F, 0.3F, 0.3F, 1);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(s.geometry.lines.size() / 3));
    bind(2);
    glUniform4f(s.colour, 0, 0.6F, 0, 1);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(s.geometry.markers.size() / 3));

    // Pixels cannot be read from a multisampled framebuffer, so the resolved one is the source in
    // both cases.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.resolved);
    hoops::render::Image image{s.width, s.height, {}};
    image.rgba.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Waits until the drawing has finished, so the picture is complete when Draw returns.
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // GL's rows run bottom first; an image's top first.
    const std::size_t stride = static_cast<std::size_t>(s.width) * 4;
    std::vector<std::uint8_t> row(stride);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3 change
    // places, and row 2 stays.
    for (int y = 0; y < s.height / 2; ++y) {
        std::uint8_t* top = image.rgba.data() + stride * static_cast<std::size_t>(y);
        std::uint8_t* bottom =
            image.rgba.data() + stride * static_cast<std::size_t>(s.height - 1 - y);
        std::copy(top, top + stride, row.data());
        std::copy(bottom, bottom + stride, top);
        std::copy(row.begin(), row.end(), bottom);
    }
    return image;
}

} // namespace lumobench
