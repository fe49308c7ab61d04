// A frame: the shadow's mask (projected, blurred), then the background, the shadow and the
// opaque faces into a multisampled target, resolved into a plain one where lines and markers
// are drawn without multisampling (GL ignores line smoothing while it is on), then the
// see-through faces blended over them farthest first, then read back.
#include <hoops/HoopsSystem.h>
#include <render/Render.h>

#include "DrawList.h"
#include "DrawPicture.h"
#include "GlContext.h"
#include "GlObjects.h"
#include "ImagePasses.h"
#include "KeptScene.h"
#include "SeeThrough.h"
#include "Shaders.h"
#include "Targets.h"
#include "Vec3.h"
#include "ViewMath.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace hoops::render {

// Puts the same "cannot render: " prefix on the message that the plain runtime errors further down
// carry, so callers see one wording whatever failed.
RenderUnavailable::RenderUnavailable(const std::string& reason)
    : std::runtime_error("cannot render: " + reason) {}

// Throws std::invalid_argument for the first side out of range, width before height. Both ends are
// allowed: 1 and kMaxImageSide pass, 0 does not.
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

// The starting values stand if a query fails, since GL then writes nothing: no multisampling, and
// lines and points one pixel wide.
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

// Gives -1 for a name the program does not use. GL ignores values set at location -1, so a
// misspelt name causes no error, only a uniform that keeps its old value.
GLint uniform(const Program& program, const char* name) {
    return glGetUniformLocation(program.get(), name);
}

// Under "no hidden surfaces" a range is drawn over whatever came before it.
// "depth range" draws a range into that part of the depth buffer.
void setDepthTest(const Range& range) {
    if (range.depthTested) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthRange(range.depthNear, range.depthFar);
}

// The state a range of faces is drawn with. Lines on a face's edge or in its plane stay in
// front of it: faces are pushed back one step of depth and their slope, and further by their
// displacement. A mirror image (the reflection) turns each face's winding round.
void useFaceState(const Range& range, GLint screenDoor, bool mirrored = false) {
    if (range.cullBackFaces) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glFrontFace(range.frontClockwise != mirrored ? GL_CW : GL_CCW);
    setDepthTest(range);
    glPolygonOffset(1, 1 + range.displacement);
    glUniform1i(screenDoor, range.screenDoor ? 1 : 0);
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

// A displacement of lines and points in steps of a 24-bit depth buffer, as the shift of their
// clip-space depth that moves them as far (the depth's 0 to 1 is -1 to 1 there).
void setDisplacement(GLint displacement, float steps) {
    if (displacement >= 0) {
        glUniform1f(displacement, steps * 2.0f / 16777216.0f);
    }
}

void drawLineRanges(const DrawList& list, const std::vector<Piece>& pieces, const Limits& limits,
                    const Program& program, bool smoothing) {
    const GLint pull = uniform(program, "pull");
    const GLint displacement = uniform(program, "displacement");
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
        setDisplacement(displacement, range.displacement);
        drawLines(pieces, range);
    }
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1);
}

struct Frame {
    Programs& programs;
    const DrawList& list;
    const Geometry& geometry;
    const View& view;
    const Limits& limits;
    int width;
    int height;
    std::array<float, 2> fogRange; // near and far distance; equal: no fog
    const DepthTarget* shadowMap;  // none without "shadow map"
    Matrix lightViewProjection;    // what the shadow map was drawn with
};

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The ground the shadow map shades: a square in the plane of the model's floor, as wide as
// the bounding sphere's diameter twice, as a fan of four corners.
std::array<FaceVertex, 4> groundOf(const Bounds& b) {
    std::array<FaceVertex, 4> corners{};
    const float sides[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = FaceVertex{{b.centre[0] + sides[i][0] * 2 * b.radius,
                                 b.centre[1] + sides[i][1] * 2 * b.radius, b.floor},
                                {0, 0, 1},
                                {0, 0, 0, 1}};
    }
    return corners;
}

void drawMask(const Frame& frame, const MaskTarget& mask) {
    const Program& program = frame.programs.mask();
    glBindFramebuffer(GL_FRAMEBUFFER, mask.framebuffer.get());
    glViewport(0, 0, frame.width, frame.height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program.get());
    glUniformMatrix4fv(uniform(program, "viewProjection"), 1, GL_FALSE,
                       frame.view.viewProjection.data());
    const Matrix shadow = ShadowProjection(frame.list.shadow.plane, frame.list.shadow.light);
    glUniformMatrix4fv(uniform(program, "shadow"), 1, GL_FALSE, shadow.data());
    glBindVertexArray(frame.geometry.faces.get());
    for (const Range& range : frame.list.faceRanges) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                       bufferOffset(range.first * sizeof(std::uint32_t)));
    }
    drawLineRanges(frame.list, frame.geometry.lines, frame.limits, program, false);
}

// A texture and the framebuffer that draws into it.
struct Surface {
    GLuint texture;
    GLuint framebuffer;
};

// A box blur of the image, across into the spare and back down into the image.
void blurTwice(const Frame& frame, const Program& program, Surface image, Surface spare,
               int radius) {
    glUseProgram(program.get());
    glUniform1i(uniform(program, "radius"), radius);
    glUniform1i(uniform(program, "source"), 0);
    glActiveTexture(GL_TEXTURE0);
    const struct {
        Surface from;
        Surface to;
        int dx, dy;
    } passes[] = {{image, spare, 1, 0}, {spare, image, 0, 1}};
    for (const auto& pass : passes) {
        glBindFramebuffer(GL_FRAMEBUFFER, pass.to.framebuffer);
        glViewport(0, 0, frame.width, frame.height);
        glBindTexture(GL_TEXTURE_2D, pass.from.texture);
        glUniform2i(uniform(program, "direction"), pass.dx, pass.dy);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
}

void blurMask(const Frame& frame, const MaskTarget& mask, const MaskTarget& spare, int radius) {
    blurTwice(frame, frame.programs.blur(), {mask.texture.get(), mask.framebuffer.get()},
              {spare.texture.get(), spare.framebuffer.get()}, radius);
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
    const Program& program = frame.programs.composite();
    glUseProgram(program.get());
    glUniform1i(uniform(program, "mask"), 0);
    glUniform3fv(uniform(program, "color"), 1, frame.list.shadow.color.data());
    glUniform1f(uniform(program, "opacity"), frame.list.shadow.opacity);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mask.texture.get());
    blendOver();
    glBindVertexArray(screen.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
}

constexpr float kBackground[4] = {0.94f, 0.95f, 0.97f, 1.0f};

// What the programs that draw geometry share: the view and the fog.
void useSceneProgram(const Frame& frame, const Program& program) {
    glUseProgram(program.get());
    glUniformMatrix4fv(uniform(program, "viewProjection"), 1, GL_FALSE,
                       frame.view.viewProjection.data());
    glUniform3fv(uniform(program, "eye"), 1, frame.view.eye.data());
    glUniform3fv(uniform(program, "sightDirection"), 1, frame.view.sightDirection.data());
    glUniform2fv(uniform(program, "fogRange"), 1, frame.fogRange.data());
    glUniform3fv(uniform(program, "fogColor"), 1, kBackground);
}

// The shadow map on texture unit 1 (unit 0 holds the screen passes' images), if there is one.
void useShadowMap(const Frame& frame, const Program& program) {
    int side = 0;
    if (frame.shadowMap) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, frame.shadowMap->depth.get());
        glActiveTexture(GL_TEXTURE0);
        side = static_cast<int>(std::lround(std::sqrt(frame.list.shadowMap.samples)));
        side = std::max(side, 1);
    }
    glUniform1i(uniform(program, "shadowMap"), 1);
    glUniform1i(uniform(program, "shadowSide"), side);
    glUniformMatrix4fv(uniform(program, "lightViewProjection"), 1, GL_FALSE,
                       frame.lightViewProjection.data());
}

// Binds the faces program of the variant with the frame's uniforms; the passes set their own
// after this.
const Program& useFacesProgram(const Frame& frame, unsigned variant) {
    const Program& program = frame.programs.faces(variant);
    useSceneProgram(frame, program);
    glUniform3fv(uniform(program, "towardsLight"), 1, frame.view.towardsLight.data());
    glUniform3fv(uniform(program, "towardsFill"), 1, frame.view.towardsFill.data());
    glUniform1i(uniform(program, "localViewer"), frame.list.localViewer ? 1 : 0);
    glUniform1f(uniform(program, "lightScale"), frame.list.lightScale);
    glUniformMatrix4fv(uniform(program, "model"), 1, GL_FALSE, kIdentity.data());
    const float everywhere[4] = {0, 0, 0, 1};
    glUniform4fv(uniform(program, "clipPlane"), 1, everywhere);
    glUniform1f(uniform(program, "fadeDistance"), 0);
    useShadowMap(frame, program);
    return program;
}

// The program a range of faces is drawn with, beside what the pass adds: lit at the corners
// under "lighting interpolation = gouraud", interpolated across the screen under "no
// perspective correction".
unsigned variantOf(const Range& range) {
    return (range.cornerLit ? kCornerLitFaces : 0u) |
           (range.screenLinear ? kScreenLinearFaces : 0u);
}

// Draws runs of faces, each in the state of its range and with the program of its variant and
// the pass's bits; when the variant changes the program is bound anew, with the frame's
// uniforms and then the pass's own (`setUp`). The face geometry's vertex array (or one over
// its buffer) must be bound.
class FacesDrawer {
public:
    using SetUp = void (*)(const Frame&, const Program&, const void* pass);

    FacesDrawer(const Frame& frame, unsigned passBits, bool mirrored = false, SetUp setUp = nullptr,
                const void* pass = nullptr)
        : m_frame(frame), m_passBits(passBits), m_mirrored(mirrored), m_setUp(setUp), m_pass(pass) {
    }

    void draw(const Range& range, std::uint32_t first, std::uint32_t count) {
        const unsigned variant = variantOf(range) | m_passBits | plainBit(range);
        if (variant != m_variant) {
            const Program& program = useFacesProgram(m_frame, variant);
            if (m_setUp) {
                m_setUp(m_frame, program, m_pass);
            }
            m_screenDoor = uniform(program, "screenDoor");
            m_variant = variant;
        }
        useFaceState(range, m_screenDoor, m_mirrored);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       bufferOffset(first * sizeof(std::uint32_t)));
    }

    void draw(const Range& range) { draw(range, range.first, range.count); }

private:
    // The plain program where the range draws nothing it leaves out: no shadow map, no fog (the
    // program's own test: an empty range), no screen door, no fading and no clipping (the
    // reflection's, the one mirrored pass), and highlights along the line of sight.
    unsigned plainBit(const Range& range) const {
        const bool plain = !m_frame.shadowMap && m_frame.fogRange[1] <= m_frame.fogRange[0] &&
                           !range.screenDoor && !m_mirrored && !m_frame.list.localViewer;
        return plain ? kPlainFaces : 0u;
    }

    const Frame& m_frame;
    unsigned m_passBits;
    bool m_mirrored;
    SetUp m_setUp;
    const void* m_pass;
    unsigned m_variant = ~0u;
    GLint m_screenDoor = -1;
};

// What every pass that draws faces starts with: depth tested, nearer or as near wins, pushed
// back by their ranges' offsets.
void beginFaces() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
}

// And what each leaves behind it: the state the other passes take for granted.
void endFaces() {
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

// The faces' depth as the light sees them, for "shadow map".
std::unique_ptr<DepthTarget> drawShadowMap(const DrawList& list, const Program& program,
                                           const Geometry& geometry, const Matrix& light) {
    const int side = list.shadowMap.resolution;
    auto map = std::make_unique<DepthTarget>(side);
    glViewport(0, 0, side, side);
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Pushed back, so that a lit face does not shadow itself.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2, 4);
    glUseProgram(program.get());
    glUniformMatrix4fv(uniform(program, "viewProjection"), 1, GL_FALSE, light.data());
    glUniformMatrix4fv(uniform(program, "shadow"), 1, GL_FALSE, kIdentity.data());
    glBindVertexArray(geometry.faces.get());
    for (const std::vector<Range>* ranges : {&list.faceRanges, &list.blendedRanges}) {
        for (const Range& range : *ranges) {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                           bufferOffset(range.first * sizeof(std::uint32_t)));
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_TEST);
    CheckGl("drawing the shadow map");
    return map;
}

// The shadow map's shade on the ground under the model, laid over the background.
void layGroundShade(const Frame& frame, const Bounds& bounds) {
    const std::array<FaceVertex, 4> ground = groundOf(bounds);
    const VertexArray array = newVertexArray();
    const Buffer vertices = upload(GL_ARRAY_BUFFER, ground.data(), sizeof ground);
    attribute(0, 3, sizeof(FaceVertex), offsetof(FaceVertex, position));
    attribute(1, 3, sizeof(FaceVertex), offsetof(FaceVertex, normal));
    attribute(2, 4, sizeof(FaceVertex), offsetof(FaceVertex, color));
    const Program& program = frame.programs.groundShade();
    useSceneProgram(frame, program);
    glUniformMatrix4fv(uniform(program, "model"), 1, GL_FALSE, kIdentity.data());
    glUniform1f(uniform(program, "opacity"), 0.5f);
    useShadowMap(frame, program);
    blendOver();
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// The widest blur of the reflection, in pixels (as the shadow's, kMostBlurring).
constexpr float kMostReflectionBlurring = 256;

// The faces mirrored in the reflection's plane, clipped to its far side, into an image stored
// with its colour times its alpha (0 where nothing is), blurred as the option says.
std::unique_ptr<ImageTarget> drawReflection(const Frame& frame, const VertexArray& screen) {
    const Reflection& r = frame.list.reflection;
    auto image = std::make_unique<ImageTarget>(frame.width, frame.height);
    glViewport(0, 0, frame.width, frame.height);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    beginFaces();
    glEnable(GL_CLIP_DISTANCE0);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ZERO);
    // The mirror image and its clipping, and with fading how far it reaches.
    const auto setUp = [](const Frame& f, const Program& program, const void*) {
        const Reflection& mirror = f.list.reflection;
        glUniformMatrix4fv(uniform(program, "model"), 1, GL_FALSE, Mirror(mirror.plane).data());
        const float beyond[4] = {-mirror.plane[0], -mirror.plane[1], -mirror.plane[2],
                                 -mirror.plane[3]};
        glUniform4fv(uniform(program, "clipPlane"), 1, beyond);
        if (mirror.fading) {
            float farthest = 0;
            for (const FaceVertex& v : f.list.faceVertices) {
                farthest = std::max(farthest,
                                    std::fabs(mirror.plane[0] * v.position[0] +
                                              mirror.plane[1] * v.position[1] +
                                              mirror.plane[2] * v.position[2] + mirror.plane[3]));
            }
            glUniform4fv(uniform(program, "fadePlane"), 1, mirror.plane.data());
            glUniform1f(uniform(program, "fadeDistance"), farthest);
        }
    };
    glBindVertexArray(frame.geometry.faces.get());
    FacesDrawer drawer(frame, 0, true, setUp);
    for (const std::vector<Range>* ranges : {&frame.list.faceRanges, &frame.list.blendedRanges}) {
        for (const Range& range : *ranges) {
            drawer.draw(range);
        }
    }
    endFaces();
    glDisable(GL_CLIP_DISTANCE0);
    const int radius = static_cast<int>(std::lround(std::min(r.blurring, kMostReflectionBlurring)));
    if (radius > 0) {
        const ImageTarget spare(frame.width, frame.height);
        glBindVertexArray(screen.get());
        blurTwice(frame, frame.programs.blurImage(), {image->color.get(), image->framebuffer.get()},
                  {spare.color.get(), spare.framebuffer.get()}, radius);
    }
    CheckGl("drawing the reflection");
    return image;
}

void layReflection(const Frame& frame, const ImageTarget& image, const VertexArray& screen) {
    const Program& program = frame.programs.layImage();
    glUseProgram(program.get());
    glUniform1i(uniform(program, "image"), 0);
    glUniform1f(uniform(program, "opacity"), frame.list.reflection.opacity);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image.color.get());
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glBindVertexArray(screen.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
}

// Whether faces show: a hidden-line picture keeps only their depth, unless it renders faces.
bool facesShow(const DrawList& list) {
    return !list.hiddenLine.on || list.hiddenLine.renderFaces;
}

// A software rasteriser sets up and bins every triangle of what it is given before it
// rasterises any, at the next flush, and then reads the bins back from memory. Faces of a
// middling count (kPiecesFrom to kPiecesUpTo triangles) are therefore drawn in four pieces with
// a flush after each: the rasteriser threads start on a piece while the next is set up, and a
// piece's bins are still in the cache when it is rasterised. The same triangles in the same
// order: the same pixels. Larger scenes fill the driver's bins and are flushed in parts by it;
// flushes of our own made those slower here. Returns indices per piece, 0 for one draw.
constexpr std::uint32_t kPiecesFrom = 32768;
constexpr std::uint32_t kPiecesUpTo = 262144;
constexpr std::uint32_t kPieces = 4;

std::uint32_t flushedPiece(const std::vector<Range>& ranges) {
    std::uint64_t indices = 0;
    for (const Range& range : ranges) {
        indices += range.count;
    }
    const std::uint64_t triangles = indices / 3;
    if (triangles < kPiecesFrom || triangles > kPiecesUpTo) {
        return 0;
    }
    return static_cast<std::uint32_t>((triangles + kPieces - 1) / kPieces * 3);
}

void drawFaces(const Frame& frame) {
    beginFaces();
    if (!facesShow(frame.list)) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    glBindVertexArray(frame.geometry.faces.get());
    FacesDrawer drawer(frame, 0);
    const std::uint32_t piece = flushedPiece(frame.list.faceRanges);
    std::uint32_t sinceFlush = 0;
    for (const Range& range : frame.list.faceRanges) {
        if (piece == 0) {
            drawer.draw(range);
            continue;
        }
        for (std::uint32_t done = 0; done < range.count;) {
            const std::uint32_t count = std::min(range.count - done, piece - sinceFlush);
            drawer.draw(range, range.first + done, count);
            done += count;
            sinceFlush += count;
            if (sinceFlush == piece) {
                glFlush();
                sinceFlush = 0;
            }
        }
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    endFaces();
}

// The see-through faces over everything else, farthest first, each blended over what it
// covers: they test depth but write none, so that one behind another still shows through it.
// Drawn after the lines (without multisampling) so that lines behind them are seen through
// them too.
void drawSortedFaces(const Frame& frame, const Camera& camera) {
    const SortedTriangles sorted = SortBackToFront(frame.list, Sight(camera));
    const VertexArray array = newVertexArray();
    glBindBuffer(GL_ARRAY_BUFFER, frame.geometry.faceVertices.get());
    const Buffer indices = upload(GL_ELEMENT_ARRAY_BUFFER, sorted.indices);
    attribute(0, 3, sizeof(FaceVertex), offsetof(FaceVertex, position));
    attribute(1, 3, sizeof(FaceVertex), offsetof(FaceVertex, normal));
    attribute(2, 4, sizeof(FaceVertex), offsetof(FaceVertex, color));
    beginFaces();
    glDepthMask(GL_FALSE);
    blendOver();
    FacesDrawer drawer(frame, 0);
    for (const SortedRun& run : sorted.runs) {
        drawer.draw(*run.range, run.first, run.count);
    }
    endFaces();
    glBindVertexArray(0);
}

// Texture unit 2 holds the depth of the layer peeled before (0 and 1: the screen passes'
// images and the shadow map).
constexpr GLint kPeelDepthUnit = 2;

// An image stored with its colour times its alpha, laid on the bound target by the blend
// factors given, through the screen triangle.
void layPremultiplied(const Frame& frame, GLuint image, const VertexArray& screen, GLenum source,
                      GLenum destination) {
    const Program& program = frame.programs.layImage();
    glUseProgram(program.get());
    glUniform1i(uniform(program, "image"), 0);
    glUniform1f(uniform(program, "opacity"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image);
    glEnable(GL_BLEND);
    glBlendFunc(source, destination);
    glBindVertexArray(screen.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Whether the see-through faces are drawn by depth peeling: as the picture asks, if every one
// of them is depth tested (peeling finds the layers by their depth).
bool peels(const DrawList& list) {
    return list.peelLayers > 0 && std::all_of(list.blendedRanges.begin(), list.blendedRanges.end(),
                                              [](const Range& range) { return range.depthTested; });
}

// Depth peeling: each layer is the nearest see-through surface at each pixel behind the layer
// before it (and in front of the opaque faces and lines, whose depth each layer starts from),
// added under the layers before it; at most the picture's number of layers, fewer when a layer
// finds nothing more. The sum is then laid over the picture: what lies behind the last layer
// is not seen through it.
void drawPeeledFaces(const Frame& frame, const Target& picture, const VertexArray& screen) {
    const PeelTarget peel(frame.width, frame.height);
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, peel.sumFramebuffer.get());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    glGenQueries(1, &name);
    const Query query(name);
    const auto setUp = [](const Frame&, const Program& program, const void* pass) {
        glUniform1i(uniform(program, "peelDepth"), kPeelDepthUnit);
        glUniform1i(uniform(program, "peeling"), *static_cast<const int*>(pass) > 0 ? 1 : 0);
    };
    for (int layer = 0; layer < frame.list.peelLayers; ++layer) {
        const std::size_t side = static_cast<std::size_t>(layer) % 2;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.framebuffer.get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, peel.layerFramebuffers[side].get());
        glBlitFramebuffer(0, 0, frame.width, frame.height, 0, 0, frame.width, frame.height,
                          GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, peel.layerFramebuffers[side].get());
        glClear(GL_COLOR_BUFFER_BIT);
        if (scissored) {
            glEnable(GL_SCISSOR_TEST);
        }
        glActiveTexture(GL_TEXTURE0 + kPeelDepthUnit);
        glBindTexture(GL_TEXTURE_2D, peel.depths[1 - side].get());
        glActiveTexture(GL_TEXTURE0);
        beginFaces();
        glBindVertexArray(frame.geometry.faces.get());
        glBeginQuery(GL_ANY_SAMPLES_PASSED, query.get());
        FacesDrawer drawer(frame, kPeeledFaces, false, setUp, &layer);
        for (const Range& range : frame.list.blendedRanges) {
            drawer.draw(range);
        }
        glEndQuery(GL_ANY_SAMPLES_PASSED);
        endFaces();
        glDisable(GL_SCISSOR_TEST);
        GLuint found = 0;
        glGetQueryObjectuiv(query.get(), GL_QUERY_RESULT, &found);
        if (found == 0) {
            break;
        }
        // Under the layers before: they let through 1 - their alpha.
        glBindFramebuffer(GL_FRAMEBUFFER, peel.sumFramebuffer.get());
        layPremultiplied(frame, peel.layer.get(), screen, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    }
    glActiveTexture(GL_TEXTURE0 + kPeelDepthUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer.get());
    if (scissored) {
        glEnable(GL_SCISSOR_TEST);
    }
    // Over the picture; its alpha only rises.
    layPremultiplied(frame, peel.sum.get(), screen, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void drawBlendedFaces(const Frame& frame, const Camera& camera, const Target& picture,
                      const VertexArray& screen) {
    if (frame.list.blendedRanges.empty() || !facesShow(frame.list)) {
        return;
    }
    if (peels(frame.list)) {
        drawPeeledFaces(frame, picture, screen);
    } else {
        drawSortedFaces(frame, camera);
    }
}

// Whether anything is drawn after the faces, over them and tested against their depth: lines,
// markers or see-through faces.
bool drawsOverFaces(const DrawList& list) {
    return !list.lineRanges.empty() || !list.pointRanges.empty() ||
           (!list.blendedRanges.empty() && facesShow(list));
}

// With the lines' program bound.
void drawPointRanges(const Frame& frame, const Program& program) {
    glUniform1i(uniform(program, "dots"), 1);
    glEnable(GL_PROGRAM_POINT_SIZE);
    const GLint pointSize = uniform(program, "pointSize");
    const GLint smoothEdge = uniform(program, "smoothEdge");
    const GLint pull = uniform(program, "pull");
    const GLint displacement = uniform(program, "displacement");
    for (const Range& range : frame.list.pointRanges) {
        setDepthTest(range);
        const float size = pointSizeDrawn(range, frame.limits);
        glUniform1f(pointSize, size);
        glUniform1i(smoothEdge, range.antiAliased ? 1 : 0);
        setPull(pull, size);
        setDisplacement(displacement, range.displacement);
        drawInPieces(frame.geometry.points, range,
                     [](GLint first, GLsizei count) { glDrawArrays(GL_POINTS, first, count); });
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
}

// Whether any line or dot is drawn with a smooth edge.
bool anySmooth(const DrawList& list) {
    const auto smooth = [](const Range& range) { return range.antiAliased; };
    return std::any_of(list.lineRanges.begin(), list.lineRanges.end(), smooth) ||
           std::any_of(list.pointRanges.begin(), list.pointRanges.end(), smooth);
}

// How far a hidden line's colour goes towards the background in a hidden-line picture.
constexpr float kHiddenLineDimming = 0.7f;

void drawLinesAndPoints(const Frame& frame) {
    const Program& program = frame.programs.lines(frame.fogRange[1] <= frame.fogRange[0]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Smooth edges blend; without smoothing every fragment is opaque (alpha 1: blending would
    // give back its colour exactly), so blending is left off and the driver builds its code for
    // lines and dots without it.
    if (anySmooth(frame.list)) {
        blendOver();
    }
    useSceneProgram(frame, program);
    glUniform1i(uniform(program, "dots"), 0);
    const GLint dim = uniform(program, "dim");
    if (frame.list.hiddenLine.on && frame.list.hiddenLine.showHidden) {
        // The hidden lines first, dimmed towards the background, where something is nearer;
        // they leave the depth as it is for the visible ones.
        glDepthFunc(GL_GREATER);
        glDepthMask(GL_FALSE);
        glUniform1f(dim, kHiddenLineDimming);
        drawLineRanges(frame.list, frame.geometry.lines, frame.limits, program, true);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
    }
    glUniform1f(dim, 0);
    drawLineRanges(frame.list, frame.geometry.lines, frame.limits, program, true);
    drawPointRanges(frame, program);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

// The nearest distance of lines and points as drawn, pulled towards the eye.
double nearestPulled(const DrawList& list, const Sight& sight, const Limits& limits) {
    double nearest = std::numeric_limits<double>::infinity();
    const auto take = [&](const ColoredVertex& vertex, float width) {
        const double kept = 1.0 - static_cast<double>(kPullPerPixel) * width;
        nearest = std::min(nearest, sight.DepthOf(vertex.position) * kept);
    };
    for (const Range& range : list.lineRanges) {
        const float width = lineWidthDrawn(range, range.antiAliased, limits);
        for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
            take(list.lineVertices[list.lineIndices[i]], width);
        }
    }
    for (const Range& range : list.pointRanges) {
        const float width = pointSizeDrawn(range, limits);
        for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
            take(list.pointVertices[i], width);
        }
    }
    return nearest;
}

// The nearest and farthest distances of points, with the shadow's projections of them and,
// where asked, their mirror images in the reflection's plane.
class DepthReach {
public:
    DepthReach(const DrawList& list, const Camera& camera)
        : m_list(list), m_sight(camera),
          m_shadow(ShadowProjection(list.shadow.plane, list.shadow.light)),
          m_mirror(Mirror(list.reflection.plane)) {}

    const Sight& sight() const { return m_sight; }
    double nearest() const { return m_nearest; }
    double farthest() const { return m_farthest; }

    void take(const float* p) {
        reach(p);
        if (!m_list.shadow.on) {
            return;
        }
        float projected[4];
        for (std::size_t row = 0; row < 4; ++row) {
            projected[row] = m_shadow[row] * p[0] + m_shadow[4 + row] * p[1] +
                             m_shadow[8 + row] * p[2] + m_shadow[12 + row];
        }
        if (projected[3] > 0) {
            const float q[3] = {projected[0] / projected[3], projected[1] / projected[3],
                                projected[2] / projected[3]};
            reach(q);
        }
    }

    // The point and, under a reflection, its mirror image.
    void takeMirrored(const float* p) {
        take(p);
        if (m_list.reflection.on) {
            float mirrored[3];
            for (std::size_t row = 0; row < 3; ++row) {
                mirrored[row] = m_mirror[row] * p[0] + m_mirror[4 + row] * p[1] +
                                m_mirror[8 + row] * p[2] + m_mirror[12 + row];
            }
            take(mirrored);
        }
    }

private:
    const DrawList& m_list;
    Sight m_sight;
    Matrix m_shadow;
    Matrix m_mirror;
    double m_nearest = std::numeric_limits<double>::infinity();
    double m_farthest = 0;

    void reach(const float* p) {
        const double d = m_sight.DepthOf(p);
        m_nearest = std::min(m_nearest, d);
        m_farthest = std::max(m_farthest, d);
    }
};

// The near and far distances of the reach; where lines and points are pulled past the near
// plane's margin (pulledNearest), that nearer one, so that other pictures keep their depths.
std::pair<double, double> depthsOf(const DepthReach& reach, double pulledNearest) {
    if (!(reach.farthest() > 0)) {
        return {1, 2};
    }
    return {std::min(reach.nearest(), pulledNearest / kNearMargin), reach.farthest()};
}

// Near and far distances that hold everything drawn, the shadow's projected points, the
// reflection's mirrored ones, the shadow map's ground and the pulled lines and points, from
// every vertex (where the kept scene has them).
std::pair<double, double> vertexDepthRange(const KeptScene& scene, const Camera& camera,
                                           const Limits& limits) {
    const DrawList& list = scene.list;
    DepthReach reach(list, camera);
    for (const FaceVertex& v : list.faceVertices) {
        reach.takeMirrored(v.position);
    }
    if (list.shadowMap.on && scene.faces) {
        for (const FaceVertex& corner : groundOf(scene.faceBounds)) {
            reach.take(corner.position);
        }
    }
    for (const ColoredVertex& v : list.lineVertices) {
        reach.take(v.position);
    }
    for (const ColoredVertex& v : list.pointVertices) {
        reach.take(v.position);
    }
    return depthsOf(reach, nearestPulled(list, reach.sight(), limits));
}

// The same from the corners of the scene's bounds, which hold every vertex: a range that holds
// the vertices' (and as near as the nearest corner), without a walk over them.
std::pair<double, double> boundsDepthRange(const KeptScene& scene, const Camera& camera,
                                           const Limits& limits) {
    const DrawList& list = scene.list;
    DepthReach reach(list, camera);
    if (!scene.box) {
        return depthsOf(reach, std::numeric_limits<double>::infinity());
    }
    const HC_POINT& low = scene.box->first;
    const HC_POINT& high = scene.box->second;
    std::array<std::array<float, 3>, 8> corners{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        corners[i] = {(i & 1U) != 0 ? high.x : low.x, (i & 2U) != 0 ? high.y : low.y,
                      (i & 4U) != 0 ? high.z : low.z};
        reach.takeMirrored(corners[i].data());
    }
    if (list.shadowMap.on && scene.faces) {
        for (const FaceVertex& corner : groundOf(scene.faceBounds)) {
            reach.take(corner.position);
        }
    }
    // Lines and points pulled by the widest of them.
    float widest = -1;
    for (const Range& range : list.lineRanges) {
        widest = std::max(widest, lineWidthDrawn(range, range.antiAliased, limits));
    }
    for (const Range& range : list.pointRanges) {
        widest = std::max(widest, pointSizeDrawn(range, limits));
    }
    double pulled = std::numeric_limits<double>::infinity();
    if (widest >= 0) {
        const double kept = 1.0 - static_cast<double>(kPullPerPixel) * widest;
        for (const std::array<float, 3>& corner : corners) {
            pulled = std::min(pulled, reach.sight().DepthOf(corner.data()) * kept);
        }
    }
    return depthsOf(reach, pulled);
}

std::pair<double, double> depthRange(const KeptScene& scene, const Camera& camera,
                                     const Limits& limits) {
    return scene.vertices ? vertexDepthRange(scene, camera, limits)
                          : boundsDepthRange(scene, camera, limits);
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

// Halves the count until the picture fits. 8000x4000 with 4 samples makes 128 million, over the
// limit of about 67 million, so it gets 2. One sample or fewer is returned as 0, which stands for
// a plain target. The sums are done in double so that large pictures cannot overflow an int.
int samplesFor(int asked, int offered, int width, int height) {
    int samples = std::min(asked, offered);
    const double pixels = static_cast<double>(width) * height;
    while (samples > 1 && pixels * samples > kMaxSamplePixels) {
        samples /= 2;
    }
    return samples > 1 ? samples : 0;
}

// The fog's near and far distance: those the option sets, else the scene's nearest and
// farthest; none (equal ends) without fog.
std::array<float, 2> fogRange(const Fog& fog, double nearest, double farthest) {
    if (!fog.on) {
        return {0, 0};
    }
    const float hither = fog.hither.value_or(static_cast<float>(nearest));
    const float yon = fog.yon.value_or(static_cast<float>(farthest));
    // Ends given the wrong way round are swapped; equal ends make a wall of fog there.
    if (yon == hither) {
        return {hither, std::nextafter(hither, std::numeric_limits<float>::infinity())};
    }
    return {std::min(hither, yon), std::max(hither, yon)};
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

// Counted for the tests (PicturesDrawn).
std::atomic<std::uint64_t> g_picturesDrawn{0};

// The picture of a window of that size, the context current.
Image drawWindow(RenderContext& context, HC_KEY segment, const Camera& camera, int width,
                 int height, std::size_t maxBufferBytes, const PictureOptions& options) {
    g_picturesDrawn.fetch_add(1, std::memory_order_relaxed);
    // Culling by size needs only where points land across the picture, which the depth range
    // does not change.
    const Framing framing = FramingOf(segment);
    const ScreenProjection screen{
        MakeFramedView(camera, width, height, 1, 2, framing.scale, framing.range).viewProjection,
        width, height};
    glGetError(); // what an earlier failed frame left
    return DrawScene(context, context.scenes().Use(segment, screen, maxBufferBytes), framing,
                     camera, width, height, options);
}

} // namespace

Image DrawScene(RenderContext& context, const KeptScene& scene, const Framing& framing,
                const Camera& camera, int width, int height, const PictureOptions& options) {
    const DrawList& list = scene.list;
    const Geometry& geometry = scene.geometry;
    const Limits limits = queryLimits();
    const int samples = samplesFor(list.samples, limits.maxSamples, width, height);
    const auto [nearest, farthest] = depthRange(scene, camera, limits);
    const View view =
        MakeFramedView(camera, width, height, nearest, farthest, framing.scale, framing.range);
    const VertexArray screenTriangle = newVertexArray();
    const Bounds& bounds = scene.faceBounds;
    const bool mapped = list.shadowMap.on && scene.faces;
    const Matrix light =
        mapped ? LightViewProjection(view.towardsLight, bounds.centre, bounds.radius) : kIdentity;
    const std::unique_ptr<DepthTarget> shadowMap =
        mapped ? drawShadowMap(list, context.programs().mask(), geometry, light) : nullptr;
    const Frame frame{context.programs(),
                      list,
                      geometry,
                      view,
                      limits,
                      width,
                      height,
                      fogRange(list.fog, nearest, farthest),
                      shadowMap.get(),
                      light};

    const std::unique_ptr<MaskTarget> mask = shadowMask(frame, screenTriangle);
    const std::unique_ptr<ImageTarget> reflection =
        list.reflection.on ? drawReflection(frame, screenTriangle) : nullptr;
    const Target& resolved = context.resolved().Use(0, width, height);
    const Target* multisampled =
        samples > 1 ? &context.multisampled().Use(samples, width, height) : nullptr;
    const Target& faces = multisampled ? *multisampled : resolved;
    glBindFramebuffer(GL_FRAMEBUFFER, faces.framebuffer.get());
    glViewport(0, 0, width, height);
    clearTarget(options.windowOpacity);
    const auto inRange = [&, range = framing.range] {
        const auto at = [](float side, int size) {
            return static_cast<int>(std::lround((side + 1) / 2 * static_cast<float>(size)));
        };
        glEnable(GL_SCISSOR_TEST);
        glScissor(at(range[0], width), at(range[2], height),
                  at(range[1], width) - at(range[0], width),
                  at(range[3], height) - at(range[2], height));
    };
    // What the screen range leaves out stays background.
    inRange();
    if (mask) {
        layShadow(frame, *mask, screenTriangle);
    }
    if (shadowMap) {
        layGroundShade(frame, bounds);
    }
    if (reflection) {
        layReflection(frame, *reflection, screenTriangle);
    }
    drawFaces(frame);
    if (multisampled) {
        // The whole picture, background and all (a blit heeds the scissor); its depth only
        // where something is drawn over the faces.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled->framebuffer.get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer.get());
        const GLbitfield resolving =
            GL_COLOR_BUFFER_BIT | (drawsOverFaces(list) ? GL_DEPTH_BUFFER_BIT : 0u);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, resolving, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, resolved.framebuffer.get());
        inRange();
    }
    CheckGl("drawing the faces");
    drawLinesAndPoints(frame);
    CheckGl("drawing lines and markers");
    drawBlendedFaces(frame, camera, resolved, screenTriangle);
    CheckGl("drawing the see-through faces");
    glDisable(GL_SCISSOR_TEST);
    glDepthRange(0, 1);
    glBindVertexArray(0);
    glUseProgram(0);
    Image image = readBack(width, height);
    glFinish();
    return image;
}

} // namespace detail

Image RenderSegment(HC_KEY segment, const Camera& camera, int width, int height,
                    std::size_t maxBufferBytes) {
    using namespace detail;
    CheckImageSize(width, height);
    CheckCamera(camera);
    const PictureOptions options = PictureOptionsOf(segment);
    // One hold of the context from the look at the kept picture to keeping the new one, so that
    // no other thread's picture comes between.
    const RenderContext::Current current;
    SceneCache& cache = current.context().scenes();
    if (const Image* kept = cache.Picture(segment, camera, width, height, maxBufferBytes)) {
        return *kept;
    }
    cache.DropPicture();
    const WindowRect window = WindowIn(options, width, height);
    Image image = drawWindow(current.context(), segment, camera, window.width, window.height,
                             maxBufferBytes, options);
    FinishPicture(image, options);
    if (options.subscreen) {
        image = PlaceOnScreen(image, window, width, height);
    }
    cache.KeepPicture(camera, width, height, image);
    return image;
}

std::uint64_t PicturesDrawn() {
    return detail::g_picturesDrawn.load(std::memory_order_relaxed);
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
