// A frame: the shadow's mask (projected, blurred), then the background, the shadow and the
// faces into a multisampled target, resolved into a plain one where lines and markers are
// drawn without multisampling (GL ignores line smoothing while it is on), then read back.
#include <hoops/HoopsSystem.h>
#include <render/Render.h>

#include "DrawList.h"
#include "GlContext.h"
#include "GlObjects.h"
#include "Shaders.h"
#include "ViewMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace hoops::render {

RenderUnavailable::RenderUnavailable(const std::string& reason)
    : std::runtime_error("cannot render: " + reason) {}

void CheckImageSize(int width, int height) {
    const auto check = [](int side, const char* name) {
        if (side < 1 || side > kMaxImageSide) {
            throw std::invalid_argument("the picture's " + std::string(name) +
                                        " must be from 1 to " + std::to_string(kMaxImageSide) +
                                        ", not " + std::to_string(side));
        }
    };
    check(width, "width");
    check(height, "height");
}

void CheckCamera(const Camera& camera) {
    const auto finite = [](const std::array<double, 3>& v, const char* name) {
        for (double c : v) {
            if (!std::isfinite(c)) {
                throw std::invalid_argument(std::string("the camera's ") + name +
                                            " has a coordinate that is not finite");
            }
        }
    };
    finite(camera.position, "position");
    finite(camera.target, "target");
    finite(camera.up, "up");
    const std::array<double, 3> sight{camera.target[0] - camera.position[0],
                                      camera.target[1] - camera.position[1],
                                      camera.target[2] - camera.position[2]};
    const double sightLength = std::hypot(sight[0], sight[1], sight[2]);
    if (!(sightLength > 0)) {
        throw std::invalid_argument("the camera's position is its target");
    }
    const std::array<double, 3> across{sight[1] * camera.up[2] - sight[2] * camera.up[1],
                                       sight[2] * camera.up[0] - sight[0] * camera.up[2],
                                       sight[0] * camera.up[1] - sight[1] * camera.up[0]};
    const double upLength = std::hypot(camera.up[0], camera.up[1], camera.up[2]);
    if (!(std::hypot(across[0], across[1], across[2]) > 1e-9 * sightLength * upLength)) {
        throw std::invalid_argument("the camera's up is zero or along its line of sight");
    }
    if (!(camera.fieldWidth > 0) || !(camera.fieldHeight > 0) ||
        !std::isfinite(camera.fieldWidth) || !std::isfinite(camera.fieldHeight)) {
        throw std::invalid_argument("the camera's field must be a positive width and height");
    }
}

namespace detail {

namespace {

struct Limits {
    int maxSamples = 0;
    float maxLineWidth = 1;
    float maxSmoothLineWidth = 1;
    float maxPointSize = 1;
};

Limits queryLimits() {
    Limits limits;
    glGetIntegerv(GL_MAX_SAMPLES, &limits.maxSamples);
    float range[2] = {1, 1};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    limits.maxLineWidth = range[1];
    glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, range);
    limits.maxSmoothLineWidth = range[1];
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    limits.maxPointSize = range[1];
    return limits;
}

// A one-channel texture to draw the shadow's mask into.
struct MaskTarget {
    Texture texture;
    Framebuffer framebuffer;

    MaskTarget(int width, int height) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = Texture(name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &name);
        framebuffer = Framebuffer(name);
        glBindFramebuffer(GL_FRAMEBUFFER, name);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(),
                               0);
        CheckGl("making the shadow's target");
    }
};

template <class Vertex> Buffer upload(GLenum kind, const std::vector<Vertex>& data) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    Buffer buffer(name);
    glBindBuffer(kind, name);
    glBufferData(kind, static_cast<GLsizeiptr>(data.size() * sizeof(Vertex)), data.data(),
                 GL_STATIC_DRAW);
    return buffer;
}

VertexArray newVertexArray() {
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    glBindVertexArray(name);
    return VertexArray(name);
}

// GL takes an offset into the bound buffer in the place of a pointer.
const void* bufferOffset(std::size_t offset) {
    return reinterpret_cast<const void*>(offset); // NOLINT(performance-no-int-to-ptr): GL's form
}

void attribute(GLuint index, int size, std::size_t stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          bufferOffset(offset));
}

// The draw list in GL buffers, each with a vertex array of its layout.
struct Geometry {
    Buffer faceVertices, faceIndices, lineVertices, pointVertices;
    VertexArray faces, lines, points;

    explicit Geometry(const DrawList& list) {
        faces = newVertexArray();
        faceVertices = upload(GL_ARRAY_BUFFER, list.faceVertices);
        faceIndices = upload(GL_ELEMENT_ARRAY_BUFFER, list.faceIndices);
        attribute(0, 3, sizeof(FaceVertex), offsetof(FaceVertex, position));
        attribute(1, 3, sizeof(FaceVertex), offsetof(FaceVertex, normal));
        attribute(2, 3, sizeof(FaceVertex), offsetof(FaceVertex, color));
        lines = newVertexArray();
        lineVertices = upload(GL_ARRAY_BUFFER, list.lineVertices);
        attribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
        attribute(1, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
        points = newVertexArray();
        pointVertices = upload(GL_ARRAY_BUFFER, list.pointVertices);
        attribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
        attribute(1, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
        glBindVertexArray(0);
        CheckGl("uploading the geometry");
    }
};

GLint uniform(const Program& program, const char* name) {
    return glGetUniformLocation(program.get(), name);
}

void drawFaceRanges(const DrawList& list) {
    for (const Range& range : list.faceRanges) {
        if (range.cullBackFaces) {
            glEnable(GL_CULL_FACE);
        } else {
            glDisable(GL_CULL_FACE);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                       bufferOffset(range.first * sizeof(std::uint32_t)));
    }
    glDisable(GL_CULL_FACE);
}

// A wide line's depth is its centre's, and a face that slopes towards the viewer comes nearer
// than that within half the width: lines and dots are drawn pulled towards the eye in
// proportion to their width, so one on a face's edge shows all across.
// `pull` is the location of the program's uniform, or -1 where it has none (the shadow's mask).
void setPull(GLint pull, float width) {
    if (pull >= 0) {
        glUniform1f(pull, 0.0008f * width);
    }
}

void drawLineRanges(const DrawList& list, const Limits& limits, const Program& program,
                    bool smoothing) {
    const GLint pull = uniform(program, "pull");
    for (const Range& range : list.lineRanges) {
        const bool smooth = smoothing && range.antiAliased;
        if (smooth) {
            glEnable(GL_LINE_SMOOTH);
        } else {
            glDisable(GL_LINE_SMOOTH);
        }
        glLineWidth(
            std::min(range.width, smooth ? limits.maxSmoothLineWidth : limits.maxLineWidth));
        setPull(pull, range.width);
        glDrawArrays(GL_LINES, static_cast<GLint>(range.first), static_cast<GLsizei>(range.count));
    }
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1);
}

struct Frame {
    const Programs& programs;
    const DrawList& list;
    const Geometry& geometry;
    const View& view;
    const Limits& limits;
    int width;
    int height;
};

void drawMask(const Frame& frame, const MaskTarget& mask) {
    const Programs& programs = frame.programs;
    glBindFramebuffer(GL_FRAMEBUFFER, mask.framebuffer.get());
    glViewport(0, 0, frame.width, frame.height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(programs.mask.get());
    glUniformMatrix4fv(uniform(programs.mask, "viewProjection"), 1, GL_FALSE,
                       frame.view.viewProjection.data());
    const Matrix shadow = ShadowProjection(frame.list.shadow.plane, frame.list.shadow.light);
    glUniformMatrix4fv(uniform(programs.mask, "shadow"), 1, GL_FALSE, shadow.data());
    glBindVertexArray(frame.geometry.faces.get());
    for (const Range& range : frame.list.faceRanges) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                       bufferOffset(range.first * sizeof(std::uint32_t)));
    }
    glBindVertexArray(frame.geometry.lines.get());
    drawLineRanges(frame.list, frame.limits, programs.mask, false);
}

void blurMask(const Frame& frame, const MaskTarget& mask, const MaskTarget& spare, int radius) {
    const Programs& programs = frame.programs;
    glUseProgram(programs.blur.get());
    glUniform1i(uniform(programs.blur, "radius"), radius);
    glUniform1i(uniform(programs.blur, "source"), 0);
    glActiveTexture(GL_TEXTURE0);
    const struct {
        const MaskTarget& from;
        const MaskTarget& to;
        int dx, dy;
    } passes[] = {{mask, spare, 1, 0}, {spare, mask, 0, 1}};
    for (const auto& pass : passes) {
        glBindFramebuffer(GL_FRAMEBUFFER, pass.to.framebuffer.get());
        glViewport(0, 0, frame.width, frame.height);
        glBindTexture(GL_TEXTURE_2D, pass.from.texture.get());
        glUniform2i(uniform(programs.blur, "direction"), pass.dx, pass.dy);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
}

// The shadow's mask, ready to lay over the background; none when there is no shadow.
std::unique_ptr<MaskTarget> shadowMask(const Frame& frame, const VertexArray& screen) {
    const Shadow& s = frame.list.shadow;
    const float towardsPlane =
        s.plane[0] * s.light[0] + s.plane[1] * s.light[1] + s.plane[2] * s.light[2];
    if (!s.on || std::fabs(towardsPlane) < 1e-6f || s.opacity <= 0) {
        return nullptr;
    }
    auto mask = std::make_unique<MaskTarget>(frame.width, frame.height);
    drawMask(frame, *mask);
    const int radius = static_cast<int>(std::lround(std::min(s.blurring, 256.0f)));
    if (radius > 0) {
        const MaskTarget spare(frame.width, frame.height);
        glBindVertexArray(screen.get());
        blurMask(frame, *mask, spare, radius);
    }
    CheckGl("drawing the shadow");
    return mask;
}

void layShadow(const Frame& frame, const MaskTarget& mask, const VertexArray& screen) {
    const Programs& programs = frame.programs;
    glUseProgram(programs.composite.get());
    glUniform1i(uniform(programs.composite, "mask"), 0);
    glUniform3fv(uniform(programs.composite, "color"), 1, frame.list.shadow.color.data());
    glUniform1f(uniform(programs.composite, "opacity"), frame.list.shadow.opacity);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mask.texture.get());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(screen.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
}

constexpr float kBackground[4] = {0.94f, 0.95f, 0.97f, 1.0f};

void drawFaces(const Frame& frame) {
    const Programs& programs = frame.programs;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Lines on a face's edge or in its plane stay in front of it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 1);
    glUseProgram(programs.faces.get());
    glUniformMatrix4fv(uniform(programs.faces, "viewProjection"), 1, GL_FALSE,
                       frame.view.viewProjection.data());
    glUniform3fv(uniform(programs.faces, "towardsLight"), 1, frame.view.towardsLight.data());
    glBindVertexArray(frame.geometry.faces.get());
    drawFaceRanges(frame.list);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void drawPointRanges(const Frame& frame) {
    const Programs& programs = frame.programs;
    glUseProgram(programs.points.get());
    glUniformMatrix4fv(uniform(programs.points, "viewProjection"), 1, GL_FALSE,
                       frame.view.viewProjection.data());
    glUniform3fv(uniform(programs.points, "eye"), 1, frame.view.eye.data());
    glEnable(GL_PROGRAM_POINT_SIZE);
    glBindVertexArray(frame.geometry.points.get());
    const GLint pointSize = uniform(programs.points, "pointSize");
    const GLint smoothEdge = uniform(programs.points, "smoothEdge");
    const GLint pull = uniform(programs.points, "pull");
    for (const Range& range : frame.list.pointRanges) {
        glUniform1f(pointSize, std::min(range.width, frame.limits.maxPointSize));
        glUniform1i(smoothEdge, range.antiAliased ? 1 : 0);
        setPull(pull, range.width);
        glDrawArrays(GL_POINTS, static_cast<GLint>(range.first), static_cast<GLsizei>(range.count));
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
}

void drawLinesAndPoints(const Frame& frame) {
    const Programs& programs = frame.programs;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Smooth edges blend; without smoothing every fragment is opaque, so blending changes nothing.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(programs.lines.get());
    glUniformMatrix4fv(uniform(programs.lines, "viewProjection"), 1, GL_FALSE,
                       frame.view.viewProjection.data());
    glUniform3fv(uniform(programs.lines, "eye"), 1, frame.view.eye.data());
    glBindVertexArray(frame.geometry.lines.get());
    drawLineRanges(frame.list, frame.limits, programs.lines, true);
    drawPointRanges(frame);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

// Near and far distances that hold everything drawn, the shadow's projected points among it.
std::pair<double, double> depthRange(const DrawList& list, const Camera& camera) {
    double nearest = std::numeric_limits<double>::infinity();
    double farthest = 0;
    const Matrix shadow = ShadowProjection(list.shadow.plane, list.shadow.light);
    const Sight sight(camera);
    const auto take = [&](const float* p) {
        const double d = sight.DepthOf(p);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        if (!list.shadow.on) {
            return;
        }
        float projected[4];
        for (std::size_t row = 0; row < 4; ++row) {
            projected[row] = shadow[row] * p[0] + shadow[4 + row] * p[1] + shadow[8 + row] * p[2] +
                             shadow[12 + row];
        }
        if (projected[3] > 0) {
            const float q[3] = {projected[0] / projected[3], projected[1] / projected[3],
                                projected[2] / projected[3]};
            const double dq = sight.DepthOf(q);
            nearest = std::min(nearest, dq);
            farthest = std::max(farthest, dq);
        }
    };
    for (const FaceVertex& v : list.faceVertices) {
        take(v.position);
    }
    for (const ColoredVertex& v : list.lineVertices) {
        take(v.position);
    }
    for (const ColoredVertex& v : list.pointVertices) {
        take(v.position);
    }
    if (!(farthest > 0)) {
        return {1, 2};
    }
    return {nearest, farthest};
}

Image readBack(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    CheckGl("reading the picture back");
    // GL's rows run bottom up; the image's top down. Swapped in place: a picture may be large.
    std::vector<std::uint8_t> spare(row);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* top = image.rgba.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* bottom = image.rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(spare.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, spare.data(), row);
    }
    return image;
}

// Multisampling as asked, within what the driver offers and, for a large picture, within
// kMaxSamplePixels samples in all (a 16384x16384 picture with 4 samples would need 8 GB).
constexpr double kMaxSamplePixels = 4096.0 * 4096.0 * 4;

int samplesFor(int asked, int offered, int width, int height) {
    int samples = std::min(asked, offered);
    const double pixels = static_cast<double>(width) * height;
    while (samples > 1 && pixels * samples > kMaxSamplePixels) {
        samples /= 2;
    }
    return samples > 1 ? samples : 0;
}

void clearTarget() {
    glDisable(GL_DEPTH_TEST);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace

} // namespace detail

Image RenderSegment(HC_KEY segment, const Camera& camera, int width, int height) {
    using namespace detail;
    CheckImageSize(width, height);
    CheckCamera(camera);
    const DrawList list = CollectDrawList(segment);
    const RenderContext::Current current;
    RenderContext& context = current.context();
    glGetError(); // what an earlier failed frame left
    const Limits limits = queryLimits();
    const int samples = samplesFor(list.samples, limits.maxSamples, width, height);
    const auto [nearest, farthest] = depthRange(list, camera);
    const View view = MakeView(camera, width, height, nearest, farthest);
    const Geometry geometry(list);
    const VertexArray screen = newVertexArray();
    const Frame frame{context.programs(), list, geometry, view, limits, width, height};

    const std::unique_ptr<MaskTarget> mask = shadowMask(frame, screen);
    const Target resolved(0, width, height);
    const Target* multisampled =
        samples > 1 ? &context.multisampled().Use(samples, width, height) : nullptr;
    const Target& faces = multisampled ? *multisampled : resolved;
    glBindFramebuffer(GL_FRAMEBUFFER, faces.framebuffer.get());
    glViewport(0, 0, width, height);
    clearTarget();
    if (mask) {
        layShadow(frame, *mask, screen);
    }
    drawFaces(frame);
    if (multisampled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled->framebuffer.get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer.get());
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height,
                          GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, resolved.framebuffer.get());
    }
    CheckGl("drawing the faces");
    drawLinesAndPoints(frame);
    CheckGl("drawing lines and markers");
    glBindVertexArray(0);
    glUseProgram(0);
    Image image = readBack(width, height);
    glFinish();
    return image;
}

Image ClearAndReadBack(int width, int height) {
    using namespace detail;
    CheckImageSize(width, height);
    const RenderContext::Current current;
    glGetError();
    const Target target(0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.get());
    glViewport(0, 0, width, height);
    clearTarget();
    return readBack(width, height);
}

} // namespace hoops::render
