// Pictures of segments: the headless driver's renderer (library hoopsrender, built where EGL
// and OpenGL are found). It draws a segment and everything below it, seen by a camera, into an
// RGBA image, honouring what the segments hold:
// - shells lit by a key light (with a highlight) and a fill, flat where the rendering options
//   say "no lighting interpolation" and smooth otherwise (split where faces meet at more than
//   30 degrees); back faces culled where the heuristics say "backplane culling";
// - faces whose colour has a transmission blended over what lies behind them, farthest first,
//   or stippled with "transparency = (style = screen door)" (opaque with "transparency = off");
// - "face displacement" and "general displacement": faces, or everything, pushed back by that
//   many steps of depth; "local viewer": highlights seen from the eye;
// - polylines with the line weight in pixels (round corners) and markers as round dots;
// - rendering option "anti-alias = (lines = on)": smooth lines and markers, "(screen = on)" or
//   "(shapes = on)": faces multisampled as under "anti-alias = 4" (bare "anti-alias": both); driver
//   option "anti-alias = N": N-sample multisampling of faces, clamped to what the driver offers
//   (and halved for very large pictures, so that no target needs more than 4096x4096x4 samples);
// - rendering option "simple shadow = (on, plane = (a, b, c, d), light = (x, y, z),
//   blurring = N, color = C, opacity = F)": the model projected along the light onto the plane,
//   blurred by N pixels, drawn under the model;
// - "simple reflection = (on, plane = P, opacity = F, blurring = N, fading)": the faces
//   mirrored in the plane (the floor of their bounds by default) under the model;
// - "shadow map = (resolution = N, samples = S)": the key light's cast shadows on the faces and
//   on the ground under them;
// - "hidden surface removal algorithm = hidden line": shells' edges and lines where no face
//   hides them; "hidden line options = (render faces, visibility)": the faces drawn too, the
//   hidden lines drawn dimmed;
// - "depth range = (near, far)": the segment drawn into that part of the depth buffer;
// - "image scale = (sx, sy)": the picture magnified about its centre; "screen range = (l, r, b,
//   t)": the picture drawn in that part of the window (-1 to 1 across it), the rest background;
// - "atmospheric attenuation = (hither = H, yon = Y)": fog towards the background between those
//   distances along the line of sight (the scene's nearest and farthest without them);
// - HC_Set_Color's colours;
// - heuristics "polygon handedness", "hidden surfaces", "concave polygons" and "culling" with
//   "extent" and "maximum extent" (objects under or over that many pixels left out);
// - driver options "force gray scale", "gamma correction", "light scaling", "window opacity"
//   (the background's alpha), "subscreen", "border" and "number of colors", the last by the
//   rendering option "quantization" (threshold, dither or error diffusion).
// A subsegment inherits what it does not set. The driver options, the shadows, the reflection,
// the fog and the local viewer are the picture's: they are read from the rendered segment
// itself. Rendering makes no HC_ calls, so it leaves no trace lines.
#pragma once

#include <hoops/hc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#if defined(HOOPSRENDER_BUILD)
#define HOOPS_RENDER_API __declspec(dllexport)
#else
#define HOOPS_RENDER_API __declspec(dllimport)
#endif
#else
#define HOOPS_RENDER_API __attribute__((visibility("default")))
#endif

namespace hoops::render {

// What the picture is seen through: a perspective view from position towards target, with up
// pointing up the picture; the field is the width and height of the view at the target, in
// scene units (the image shows at least that much, more across its longer side).
struct Camera {
    std::array<double, 3> position{0, 0, 10};
    std::array<double, 3> target{0, 0, 0};
    std::array<double, 3> up{0, 1, 0};
    double fieldWidth = 2;
    double fieldHeight = 2;
};

// Rows top first, 4 bytes (RGBA) per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The system offers no usable graphics device: "cannot render: <the system's reason>". The
// graphics system is unchanged and later calls try nothing again.
class HOOPS_RENDER_API RenderUnavailable : public std::runtime_error {
public:
    explicit RenderUnavailable(const std::string& reason);
};

// The largest width or height of a picture.
inline constexpr int kMaxImageSide = 16384;

// Throws std::invalid_argument naming the bad side unless both are in 1..kMaxImageSide.
HOOPS_RENDER_API void CheckImageSize(int width, int height);
// How far a camera may be from its target, in sides of its field (the larger side). Nearer, the
// view is all but 180 degrees wide; farther, float's 24 bits cannot tell the model's depths
// apart beside the distance, and walls and lines are lost.
inline constexpr double kMinDistanceToField = 1e-3;
inline constexpr double kMaxDistanceToField = 1e5;

// Throws std::invalid_argument for a camera that cannot see: position at the target, an up
// that is zero or along the line of sight, a field that is not positive, a coordinate that is
// not finite or (for position and target) beyond float's range, or a distance to the target
// outside kMinDistanceToField to kMaxDistanceToField times the field's larger side.
HOOPS_RENDER_API void CheckCamera(const Camera& camera);

// The picture of the segment. Throws std::invalid_argument for a bad size, camera or key and
// RenderUnavailable when no graphics device can be used. The first call of a process makes the
// graphics context (kept until the process ends). What a picture builds is kept with the
// context (see SceneUploads), and so is its image: a picture of the same segment, unchanged by
// the graphics system since, with the same camera, size and buffer limit, is a copy of that
// image, drawn not again (see PicturesDrawn). The renderer keeps one scene and one image.
HOOPS_RENDER_API Image RenderSegment(HC_KEY segment, const Camera& camera, int width, int height);

// Makes the graphics context and builds what a plain picture draws with (its programs, and
// the driver's code for the states it draws them in) on a thread of its own, so that the
// process's first picture finds them ready: call it at start-up where a picture may follow.
// The driver reads the environment while it makes the context, and with the C library's own
// functions a change to the environment on another thread meanwhile (a script's
// os.environ[...] = ...) can crash it: on by default only where the program takes the
// environment's functions under a lock of its own (lumo-script does), elsewhere only with
// LUMO_RENDER_WARM_UP=on (off turns it off everywhere). Does nothing when called again or when the
// process may run on one CPU only (the thread would take the caller's time). A failure (no
// graphics device, say) is reported by the first picture, as without the warm-up. The thread
// holds the context for one step at a time: a picture, a fork or StopWarmUp waits for at most
// that step.
HOOPS_RENDER_API void StartWarmUp();

// Stops the warm-up once its current step is done and returns when its thread has ended (at
// once when none runs). Call it before the process ends, while its libraries are still whole;
// StartWarmUp also has it called at exit.
HOOPS_RENDER_API void StopWarmUp();

// The most bytes of vertices the renderer hands the driver in one buffer (the driver fails
// beyond 2 GiB): lines and markers are drawn in pieces of at most this size, and shells whose
// vertices or triangles need more are refused with std::runtime_error "cannot render: ...".
inline constexpr std::size_t kMaxBufferBytes = std::size_t{1} << 30;

// RenderSegment with buffers of at most maxBufferBytes (at least 48) instead.
HOOPS_RENDER_API Image RenderSegment(HC_KEY segment, const Camera& camera, int width, int height,
                                     std::size_t maxBufferBytes);

// How many times this process has gathered a scene and handed its buffers to the driver. A
// picture of a segment in which the graphics system has changed nothing since the last
// picture (of the same segment, and with culling by size, the same camera and size) does
// neither, and leaves the count as it is: with another camera it draws the kept buffers.
HOOPS_RENDER_API std::uint64_t SceneUploads();

// How many pictures this process has drawn. A picture that is a copy of the last one (the
// same segment, unchanged, the same camera, size and buffer limit) draws nothing and leaves
// the count as it is. The process-wide settings (SetGatherThreads) do not change pixels, so
// they do not matter.
HOOPS_RENDER_API std::uint64_t PicturesDrawn();

// How many shells this process has tessellated for pictures. A picture after a change
// tessellates again only the shells the change concerns (those in a changed segment, or below
// one whose attributes changed); it copies the other large ones from the picture before.
HOOPS_RENDER_API std::uint64_t ShellsTessellated();

// How many threads gather and tessellate a large scene for a picture (a small one is gathered
// on the calling thread): 0, the default, for one per core the process may run on. The
// picture is the same whatever the number.
HOOPS_RENDER_API void SetGatherThreads(int threads);

// What every picture costs at least: clearing an image of that size on the same context and
// reading it back (the bench's floor).
HOOPS_RENDER_API Image ClearAndReadBack(int width, int height);

// How hard EncodePng compresses: zlib's levels, from 0 (stored) to 9. The default, 1 with
// the Up filter, is several times quicker than 9 with adaptive filters for a file of about
// twice the bytes; 9 gives the smallest files.
inline constexpr int kPngFastest = 0;
inline constexpr int kPngSmallest = 9;
inline constexpr int kPngDefaultCompression = 1;

// Throws std::invalid_argument saying the range when `compression` is not a level.
HOOPS_RENDER_API void CheckPngCompression(int compression);

// The image as a PNG file's bytes (the same pixels at every level).
HOOPS_RENDER_API std::string EncodePng(const Image& image,
                                       int compression = kPngDefaultCompression);

} // namespace hoops::render

namespace hoops::render {

// Text chunks of a PNG file (tEXt): each a keyword (1 to 79 printable Latin-1 characters) and
// a text, in order.
using PngTexts = std::vector<std::pair<std::string, std::string>>;

// The image as a PNG file's bytes with the texts as tEXt chunks after the header. Throws
// std::invalid_argument naming a keyword that cannot be one.
HOOPS_RENDER_API std::string EncodePng(const Image& image, const PngTexts& texts,
                                       int compression = kPngDefaultCompression);

// A PNG file's image (any colour type, converted to 8-bit RGBA) and its tEXt chunks. Throws
// std::invalid_argument "not a PNG picture: <reason>" for anything else.
struct DecodedPng {
    Image image;
    PngTexts texts;
};
HOOPS_RENDER_API DecodedPng DecodePng(const std::string& bytes);

// The graphics device pictures are made with, in its own words: GL_RENDERER and GL_VERSION
// (which names the Mesa version where Mesa draws). Makes the graphics context as a first
// picture does; throws RenderUnavailable when there is none.
struct Device {
    std::string renderer;
    std::string version;
};
HOOPS_RENDER_API Device GraphicsDevice();

} // namespace hoops::render
