// A frame: the shadow's mask (projected, blurred), then the background, the shadow and the
// faces into a multisampled target, resolved into a plain one where lines and markers are
// drawn without multisampling (GL ignores line smoothing while it is on), then read back.
#include <hoops/HoopsSystem.h>
#include <render/Render.h>

#include "DrawList.h"
#include "GlContext.h"
#include "GlObjects.h"
#include "ImagePasses.h"
#include "Shaders.h"
#include "Vec3.h"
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
    // The renderer draws in float: a point beyond float's range has no place in a picture.
    const auto inRange = [](const std::array<double, 3>& v, const char* name) {
        for (double c : v) {
            if (!std::isfinite(c)) {
                throw std::invalid_argument(std::string("the camera's ") + name +
                                            " has a coordinate that is not finite");
            }
            if (name != std::string("up") && std::fabs(c) > std::numeric_limits<float>::max()) {
                throw std::invalid_argument(std::string("the camera's ") + name +
                                            " has a coordinate beyond the renderer's range "
                                            "(magnitude 3.4e38)");
            }
        }
    };
    inRange(camera.position, "position");
    inRange(camera.target, "target");
    inRange(camera.up, "up");
    using detail::length;
    using detail::unit;
    const detail::Vec3<double> sight = detail::minus(camera.target, camera.position);
    const double distance = length(sight);
    if (!(distance > 0)) {
        throw std::invalid_argument("the camera's position is its target");
    }
    if (!(length(detail::cross(unit(sight), unit(camera.up))) > 1e-9)) {
        throw std::invalid_argument("the camera's up is zero or along its line of sight");
    }
    if (!(camera.fieldWidth > 0) || !(camera.fieldHeight > 0) ||
        !std::isfinite(camera.fieldWidth) || !std::isfinite(camera.fieldHeight)) {
        throw std::invalid_argument("the camera's field must be a positive width and height");
    }
    const double ratio = distance / std::max(camera.fieldWidth, camera.fieldHeight);
    if (!(ratio >= kMinDistanceToField && ratio <= kMaxDistanceToField)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the camera's distance to its target is %.3g times its field's larger side; "
                      "it must be from %g to %g times",
                      ratio, kMinDistanceToField, kMaxDistanceToField);
        throw std::invalid_argument(text);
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

Buffer upload(GLenum kind, const void* data, std::size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    Buffer buffer(name);
    glBindBuffer(kind, name);
    glBufferData(kind, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return buffer;
}

template <class Vertex> Buffer upload(GLenum kind, const std::vector<Vertex>& data) {
    return upload(kind, data.data(), data.size() * sizeof(Vertex));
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

// Lines or points in GL buffers of at most the largest buffer each (the driver fails on larger
// ones), each with a vertex array: vertices first up to first + count of the draw list.
struct Piece {
    Buffer vertices;
    VertexArray array;
    std::size_t first = 0;
    std::size_t count = 0;
};

std::vector<Piece> uploadPieces(const std::vector<ColoredVertex>& vertices, std::size_t maxBytes) {
    // Whole pairs in each, so that no line of GL_LINES is cut.
    const std::size_t perPiece = std::max<std::size_t>(2, maxBytes / sizeof(ColoredVertex) / 2 * 2);
    std::vector<Piece> pieces;
    for (std::size_t first = 0; first < vertices.size(); first += perPiece) {
        Piece piece;
        piece.first = first;
        piece.count = std::min(perPiece, vertices.size() - first);
        piece.array = newVertexArray();
        piece.vertices =
            upload(GL_ARRAY_BUFFER, vertices.data() + first, piece.count * sizeof(ColoredVertex));
        attribute(0, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, position));
        attribute(1, 3, sizeof(ColoredVertex), offsetof(ColoredVertex, color));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Draws what of the range lies in each piece: draw(first in the piece, count), the piece's
// vertex array bound.
template <class Draw>
void drawInPieces(const std::vector<Piece>& pieces, const Range& range, Draw draw) {
    for (const Piece& piece : pieces) {
        const std::size_t begin = std::max<std::size_t>(range.first, piece.first);
        const std::size_t end = std::min<std::size_t>(std::size_t{range.first} + range.count,
                                                      piece.first + piece.count);
        if (begin < end) {
            glBindVertexArray(piece.array.get());
            draw(static_cast<GLint>(begin - piece.first), static_cast<GLsizei>(end - begin));
        }
    }
}

// Shells cannot be cut into pieces (their triangles point at vertices anywhere): one that does
// not fit in the largest buffer is refused before the driver sees it.
void requireFits(std::size_t bytes, std::size_t maxBytes, const char* what) {
    if (bytes > maxBytes) {
        throw std::runtime_error("cannot render: the shells' " + std::string(what) + " need " +
                                 std::to_string(bytes) + " bytes, more than the " +
                                 std::to_string(maxBytes) + " of the largest buffer");
    }
}

// The draw list in GL buffers, each with a vertex array of its layout.
struct Geometry {
    Buffer faceVertices, faceIndices;
    VertexArray faces;
    std::vector<Piece> lines, points;

    Geometry(const DrawList& list, std::size_t maxBufferBytes) {
        requireFits(list.faceVertices.size() * sizeof(FaceVertex), maxBufferBytes, "vertices");
        requireFits(list.faceIndices.size() * sizeof(std::uint32_t), maxBufferBytes, "triangles");
        faces = newVertexArray();
        faceVertices = upload(GL_ARRAY_BUFFER, list.faceVertices);
        faceIndices = upload(GL_ELEMENT_ARRAY_BUFFER, list.faceIndices);
        attribute(0, 3, sizeof(FaceVertex), offsetof(FaceVertex, position));
        attribute(1, 3, sizeof(FaceVertex), offsetof(FaceVertex, normal));
        attribute(2, 3, sizeof(FaceVertex), offsetof(FaceVertex, color));
        lines = uploadPieces(list.lineVertices, maxBufferBytes);
        points = uploadPieces(list.pointVertices, maxBufferBytes);
        glBindVertexArray(0);
        CheckGl("uploading the geometry");
    }
};

GLint uniform(const Program& program, const char* name) {
    return glGetUniformLocation(program.get(), name);
}

// Under "no hidden surfaces" a range is drawn over whatever came before it.
void setDepthTest(const Range& range) {
    if (range.depthTested) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void drawFaceRanges(const DrawList& list) {
    for (const Range& range : list.faceRanges) {
        if (range.cullBackFaces) {
            glEnable(GL_CULL_FACE);
        } else {
            glDisable(GL_CULL_FACE);
        }
        glFrontFace(range.frontClockwise ? GL_CW : GL_CCW);
        setDepthTest(range);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                       bufferOffset(range.first * sizeof(std::uint32_t)));
    }
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
}

// A wide line's depth is its centre's, and a face that slopes towards the viewer comes nearer
// than that within half the width: lines and dots are drawn pulled towards the eye by this
// fraction of their distance per pixel of drawn width, so that one on a face's edge shows all
// across. Small enough that a line of a few pixels moves less than the gaps between a model's
// faces; near planes leave room for what is pulled (depthRange).
constexpr float kPullPerPixel = 0.0008f;

// The widths as drawn: a request beyond what the driver draws is drawn as wide as it can, and
// pulled by that width.
float lineWidthDrawn(const Range& range, bool smooth, const Limits& limits) {
    return std::min(range.width, smooth ? limits.maxSmoothLineWidth : limits.maxLineWidth);
}
float pointSizeDrawn(const Range& range, const Limits& limits) {
    return std::min(range.width, limits.maxPointSize);
}

// `pull` is the location of the program's uniform, or -1 where it has none (the shadow's mask).
void setPull(GLint pull, float width) {
    if (pull >= 0) {
        glUniform1f(pull, kPullPerPixel * width);
    }
}

void drawLineRanges(const DrawList& list, const std::vector<Piece>& pieces, const Limits& limits,
                    const Program& program, bool smoothing) {
    const GLint pull = uniform(program, "pull");
    for (const Range& range : list.lineRanges) {
        const bool smooth = smoothing && range.antiAliased;
        if (smooth) {
            glEnable(GL_LINE_SMOOTH);
        } else {
            glDisable(GL_LINE_SMOOTH);
        }
        if (smoothing) {
            setDepthTest(range);
        }
        const float width = lineWidthDrawn(range, smooth, limits);
        glLineWidth(width);
        setPull(pull, width);
        drawInPieces(pieces, range,
                     [](GLint first, GLsizei count) { glDrawArrays(GL_LINES, first, count); });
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
    drawLineRanges(frame.list, frame.geometry.lines, frame.limits, programs.mask, false);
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

// The widest blur of the shadow, in pixels: each pixel of each of the blur's two passes reads
// 2 * radius + 1 texels, so wider blurs cost more than they show (a shadow 256 pixels soft has
// lost its shape); a larger "blurring" is drawn as this.
constexpr float kMostBlurring = 256;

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
    const int radius = static_cast<int>(std::lround(std::min(s.blurring, kMostBlurring)));
    if (radius > 0) {
        const MaskTarget spare(frame.width, frame.height);
        glBindVertexArray(screen.get());
        blurMask(frame, *mask, spare, radius);
    }
    CheckGl("drawing the shadow");
    return mask;
}

// What is laid over the background blends into its colour and never lowers its alpha: a
// picture stays opaque, and under "window opacity" what covers the background covers it.
void blendOver() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void layShadow(const Frame& frame, const MaskTarget& mask, const VertexArray& screen) {
    const Programs& programs = frame.programs;
    glUseProgram(programs.composite.get());
    glUniform1i(uniform(programs.composite, "mask"), 0);
    glUniform3fv(uniform(programs.composite, "color"), 1, frame.list.shadow.color.data());
    glUniform1f(uniform(programs.composite, "opacity"), frame.list.shadow.opacity);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mask.texture.get());
    blendOver();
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
    const GLint pointSize = uniform(programs.points, "pointSize");
    const GLint smoothEdge = uniform(programs.points, "smoothEdge");
    const GLint pull = uniform(programs.points, "pull");
    for (const Range& range : frame.list.pointRanges) {
        setDepthTest(range);
        const float size = pointSizeDrawn(range, frame.limits);
        glUniform1f(pointSize, size);
        glUniform1i(smoothEdge, range.antiAliased ? 1 : 0);
        setPull(pull, size);
        drawInPieces(frame.geometry.points, range,
                     [](GLint first, GLsizei count) { glDrawArrays(GL_POINTS, first, count); });
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
}

void drawLinesAndPoints(const Frame& frame) {
    const Programs& programs = frame.programs;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Smooth edges blend; without smoothing every fragment is opaque, so blending changes nothing.
    blendOver();
    glUseProgram(programs.lines.get());
    glUniformMatrix4fv(uniform(programs.lines, "viewProjection"), 1, GL_FALSE,
                       frame.view.viewProjection.data());
    glUniform3fv(uniform(programs.lines, "eye"), 1, frame.view.eye.data());
    drawLineRanges(frame.list, frame.geometry.lines, frame.limits, programs.lines, true);
    drawPointRanges(frame);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

// The nearest distance of lines and points as drawn, pulled towards the eye.
double nearestPulled(const DrawList& list, const Sight& sight, const Limits& limits) {
    double nearest = std::numeric_limits<double>::infinity();
    const auto take = [&](const std::vector<ColoredVertex>& vertices, const Range& range,
                          float width) {
        const double kept = 1.0 - static_cast<double>(kPullPerPixel) * width;
        for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
            nearest = std::min(nearest, sight.DepthOf(vertices[i].position) * kept);
        }
    };
    for (const Range& range : list.lineRanges) {
        take(list.lineVertices, range, lineWidthDrawn(range, range.antiAliased, limits));
    }
    for (const Range& range : list.pointRanges) {
        take(list.pointVertices, range, pointSizeDrawn(range, limits));
    }
    return nearest;
}

// Near and far distances that hold everything drawn, the shadow's projected points and the
// pulled lines and points among it.
std::pair<double, double> depthRange(const DrawList& list, const Camera& camera,
                                     const Limits& limits) {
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
    // Only where the pull reaches past the near plane's margin, so that other pictures keep
    // their depths.
    return {std::min(nearest, nearestPulled(list, sight, limits) / kNearMargin), farthest};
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

// The background's alpha is the window's opacity (1 unless the driver options say otherwise).
void clearTarget(float opacity = kBackground[3]) {
    glDisable(GL_DEPTH_TEST);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], opacity);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace

} // namespace detail

Image RenderSegment(HC_KEY segment, const Camera& camera, int width, int height) {
    return RenderSegment(segment, camera, width, height, kMaxBufferBytes);
}

namespace detail {
namespace {

// The picture of a window of that size.
Image drawWindow(HC_KEY segment, const Camera& camera, int width, int height,
                 std::size_t maxBufferBytes, const PictureOptions& options) {
    // Culling by size needs only where points land across the picture, which the depth range
    // does not change.
    const ScreenProjection screen{MakeView(camera, width, height, 1, 2).viewProjection, width,
                                  height};
    const DrawList list = CollectDrawList(segment, screen);
    const RenderContext::Current current;
    RenderContext& context = current.context();
    glGetError(); // what an earlier failed frame left
    const Limits limits = queryLimits();
    const int samples = samplesFor(list.samples, limits.maxSamples, width, height);
    const auto [nearest, farthest] = depthRange(list, camera, limits);
    const View view = MakeView(camera, width, height, nearest, farthest);
    const Geometry geometry(list, maxBufferBytes);
    const VertexArray screenTriangle = newVertexArray();
    const Frame frame{context.programs(), list, geometry, view, limits, width, height};

    const std::unique_ptr<MaskTarget> mask = shadowMask(frame, screenTriangle);
    const Target resolved(0, width, height);
    const Target* multisampled =
        samples > 1 ? &context.multisampled().Use(samples, width, height) : nullptr;
    const Target& faces = multisampled ? *multisampled : resolved;
    glBindFramebuffer(GL_FRAMEBUFFER, faces.framebuffer.get());
    glViewport(0, 0, width, height);
    clearTarget(options.windowOpacity);
    if (mask) {
        layShadow(frame, *mask, screenTriangle);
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

} // namespace
} // namespace detail

Image RenderSegment(HC_KEY segment, const Camera& camera, int width, int height,
                    std::size_t maxBufferBytes) {
    using namespace detail;
    CheckImageSize(width, height);
    CheckCamera(camera);
    const PictureOptions options = PictureOptionsOf(segment);
    const WindowRect window = WindowIn(options, width, height);
    Image image = drawWindow(segment, camera, window.width, window.height, maxBufferBytes, options);
    FinishPicture(image, options);
    if (options.subscreen) {
        image = PlaceOnScreen(image, window, width, height);
    }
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
