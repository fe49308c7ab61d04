#include "Shaders.h"

#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

namespace hoops::render::detail {

namespace {

// The faces' vertex program. Built with INTERP defined as "noperspective" its outputs are
// interpolated straight across the screen ("no perspective correction"); with CORNER_LIT each
// corner is lit here and the colours are interpolated (the lighting's "gouraud"); with PLAIN it
// writes no clip distance. Outputs the fragment program does not read are dropped when the two
// are linked: each costs the rasteriser a plane per component and triangle.
constexpr const char* kFacesVertex = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
uniform mat4 viewProjection;
// The model as drawn: the identity, or its mirror image for the reflection, which is clipped
// to the far side of its plane (clip distance 0 is on only there).
uniform mat4 model;
uniform vec4 clipPlane;
INTERP out vec3 vNormal;
INTERP out vec4 vColor;
INTERP out vec3 vPosition;
#ifdef CORNER_LIT
INTERP out vec3 vFrontLit;
INTERP out vec3 vBackLit;
#endif
void main() {
    vec4 world = model * vec4(position, 1.0);
    gl_Position = viewProjection * world;
#ifndef PLAIN
    // A plain program never draws the mirror image, so it needs no clip distance.
    gl_ClipDistance[0] = dot(clipPlane, world);
#endif
    vNormal = mat3(model) * normal;
    vColor = color;
    vPosition = world.xyz;
#ifdef CORNER_LIT
    vec3 n = normalize(vNormal);
    vFrontLit = lit(color.rgb, n, vPosition);
    vBackLit = lit(color.rgb, -n, vPosition);
#endif
})";

// How much of the key light reaches a point, from the shadow map: the share of `samples`
// neighbouring texels of the map (a square of them) that the point is not behind. No samples:
// all of it.
constexpr const char* kLightReaching = R"(
uniform sampler2DShadow shadowMap;
uniform mat4 lightViewProjection;
uniform int shadowSide;
float lightReaching(vec3 position) {
#ifdef PLAIN
    return 1.0;
#else
    if (shadowSide <= 0)
        return 1.0;
    vec4 fromLight = lightViewProjection * vec4(position, 1.0);
    vec3 at = fromLight.xyz * 0.5 + 0.5;
    if (any(lessThan(at.xy, vec2(0.0))) || any(greaterThan(at.xy, vec2(1.0))))
        return 1.0;
    float texel = 1.0 / float(textureSize(shadowMap, 0).x);
    float sum = 0.0;
    for (int y = 0; y < shadowSide; ++y)
        for (int x = 0; x < shadowSide; ++x) {
            vec2 offset = (vec2(x, y) - 0.5 * float(shadowSide - 1)) * texel;
            sum += texture(shadowMap, vec3(at.xy + offset, at.z - 0.002));
        }
    return sum / float(shadowSide * shadowSide);
#endif
}
)";

// The fog of "atmospheric attenuation": towards its colour from the near to the far distance
// along the line of sight (a range of zero: no fog).
constexpr const char* kFog = R"(
uniform vec3 eye;
uniform vec3 sightDirection;
uniform vec2 fogRange;
uniform vec3 fogColor;
vec3 fogged(vec3 color, vec3 position) {
#ifdef PLAIN
    return color;
#else
    if (fogRange.y <= fogRange.x)
        return color;
    float d = dot(position - eye, sightDirection);
    return mix(color, fogColor, clamp((d - fogRange.x) / (fogRange.y - fogRange.x), 0.0, 1.0));
#endif
}
)";

// A fragment program that fogs and may look up the shadow map: its version line, the fog, the
// shadow map's lookup, then its own text. The faces' programs built with PLAIN defined leave
// the fog and the shadow map's lookup out (and the screen door and the fading), each where its
// uniforms would turn it off.
struct Fogged {
    const char* body;
};

// A key light from over the viewer's left shoulder with a highlight, a dimmer fill from the
// right and an ambient floor, for a normal n that faces the side seen. The highlight looks
// along the line of sight, or from the eye to each point with a local viewer.
constexpr const char* kLighting = R"(
uniform vec3 towardsLight;
uniform vec3 towardsFill;
uniform int localViewer;
uniform float lightScale;
vec3 lit(vec3 color, vec3 n, vec3 position) {
#ifdef PLAIN
    // No local viewer either: the position is not read, and the faces' programs pass none.
    vec3 towardsEye = -sightDirection;
#else
    vec3 towardsEye = localViewer != 0 ? normalize(eye - position) : -sightDirection;
#endif
    float key = max(dot(n, towardsLight), 0.0) * lightReaching(position);
    float fill = max(dot(n, towardsFill), 0.0);
    float highlight = key > 0.0 ? pow(max(dot(n, normalize(towardsLight + towardsEye)), 0.0), 40.0) : 0.0;
    return min((color * (0.22 + 0.63 * key + 0.2 * fill) + vec3(0.18 * highlight)) * lightScale, vec3(1.0));
}
)";

// Two-sided: a face seen from behind is lit as its front would be, per pixel or (CORNER_LIT)
// as its corners were. A screen door stipples a see-through face in a 4x4 pattern as dense as
// its opacity. PEELED draws one layer of depth peeling: only what lies behind the layer peeled
// before (peelDepth, when peeling), its colour times its alpha.
constexpr Fogged kFacesFragment{R"(
INTERP in vec3 vNormal;
INTERP in vec4 vColor;
INTERP in vec3 vPosition;
#ifdef CORNER_LIT
INTERP in vec3 vFrontLit;
INTERP in vec3 vBackLit;
#endif
#ifdef PEELED
uniform sampler2D peelDepth;
uniform int peeling;
#endif
uniform int screenDoor;
uniform vec4 fadePlane;
uniform float fadeDistance;
out vec4 fragColor;
const float kBayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                   3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
void main() {
#ifdef PEELED
    // A few steps of the 24-bit depth buffer: the layer before as stored, rounded.
    if (peeling != 0 && gl_FragCoord.z <= texelFetch(peelDepth, ivec2(gl_FragCoord.xy), 0).r + 2.0 / 16777216.0)
        discard;
#endif
    float alpha = vColor.a;
#ifndef PLAIN
    if (screenDoor != 0) {
        ivec2 cell = ivec2(gl_FragCoord.xy) & 3;
        if (alpha * 16.0 <= kBayer[cell.y * 4 + cell.x] + 0.5)
            discard;
        alpha = 1.0;
    }
#endif
#ifdef CORNER_LIT
    vec3 shade = gl_FrontFacing ? vFrontLit : vBackLit;
#else
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing)
        n = -n;
    vec3 shade = lit(vColor.rgb, n, vPosition);
#endif
    // A faded reflection thins out with the distance from its plane.
#ifndef PLAIN
    if (fadeDistance > 0.0)
        alpha *= 1.0 - clamp(abs(dot(fadePlane, vec4(vPosition, 1.0))) / fadeDistance, 0.0, 1.0);
#endif
    fragColor = vec4(fogged(shade, vPosition), alpha);
#ifdef PEELED
    fragColor.rgb *= alpha;
#endif
})"};

// The ground under the model where the shadow map's light does not reach it: shade only.
constexpr Fogged kGroundShadeFragment{R"(
in vec3 vPosition;
uniform float opacity;
out vec4 fragColor;
void main() {
    float shade = (1.0 - lightReaching(vPosition)) * opacity;
    fragColor = vec4(fogged(vec3(0.0), vPosition), shade);
})"};

constexpr const char* kColoredVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 color;
uniform mat4 viewProjection;
uniform float pointSize;
uniform vec3 eye;
uniform float pull;
uniform float displacement;
out vec3 vColor;
out vec3 vPosition;
void main() {
    gl_Position = viewProjection * vec4(position + (eye - position) * pull, 1.0);
    gl_Position.z += displacement * gl_Position.w;
    gl_PointSize = pointSize;
    vColor = color;
    vPosition = position;
})";

// Lines and dots in one program, so that the driver builds one vertex program and one fragment
// program for both (it builds each for every program it meets, at its first draw). Lines are
// dimmed (towards the background) where a hidden-line picture shows hidden lines; a dot
// (`dots` set, drawn as points) is a disc of the point's size, whose smooth edge covers the last
// pixel in part.
constexpr Fogged kLinesFragment{R"(
in vec3 vColor;
in vec3 vPosition;
uniform float dim;
uniform int dots;
uniform float pointSize;
uniform int smoothEdge;
out vec4 fragColor;
void main() {
    if (dots != 0) {
        float radius = 0.5 * pointSize;
        float d = length(gl_PointCoord - vec2(0.5)) * pointSize;
        float coverage = smoothEdge != 0 ? clamp(radius - d + 0.5, 0.0, 1.0) : (d <= radius ? 1.0 : 0.0);
        if (coverage <= 0.0)
            discard;
        fragColor = vec4(fogged(vColor, vPosition), coverage);
    } else {
        fragColor = vec4(fogged(mix(vColor, fogColor, dim), vPosition), 1.0);
    }
})"};

// Flattens the vertex onto the plane first, then applies the camera. The shadow matrix gives a w
// other than 1, which is carried through undivided.
constexpr const char* kMaskVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 viewProjection;
uniform mat4 shadow;
void main() {
    gl_Position = viewProjection * (shadow * vec4(position, 1.0));
})";

constexpr const char* kMaskFragment = R"(#version 330 core
out vec4 fragColor;
void main() {
    fragColor = vec4(1.0);
})";

// A triangle that covers the whole target.
constexpr const char* kScreenVertex = R"(#version 330 core
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
})";

// One direction of a box blur: each pixel the mean of the 2 * radius + 1 texels along
// `direction`. Built with Sum as float and CHANNELS as r for the shadow's one-channel mask, as
// vec4 and rgba for an image stored with its colour times its alpha.
constexpr const char* kBlurFragment = R"(
uniform sampler2D source;
uniform ivec2 direction;
uniform int radius;
out vec4 fragColor;
void main() {
    ivec2 size = textureSize(source, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    Sum sum = Sum(0.0);
    for (int i = -radius; i <= radius; ++i)
        sum += texelFetch(source, clamp(at + i * direction, ivec2(0), size - 1), 0).CHANNELS;
    fragColor = vec4(sum / float(2 * radius + 1));
})";

// An image stored with its colour times its alpha, laid over the target at an opacity.
constexpr const char* kLayImageFragment = R"(#version 330 core
uniform sampler2D image;
uniform float opacity;
out vec4 fragColor;
void main() {
    fragColor = texelFetch(image, ivec2(gl_FragCoord.xy), 0) * opacity;
})";

// Reads the mask at the fragment's own pixel, so mask and target must have the same size. The
// shade goes out as alpha and needs blending switched on.
constexpr const char* kCompositeFragment = R"(#version 330 core
uniform sampler2D mask;
uniform vec3 color;
uniform float opacity;
out vec4 fragColor;
void main() {
    float shade = texelFetch(mask, ivec2(gl_FragCoord.xy), 0).r * opacity;
    fragColor = vec4(color, shade);
})";

class Shader {
public:
    // The source in parts, compiled as one text.
    Shader(GLenum type, std::initializer_list<const char*> parts) : m_name(glCreateShader(type)) {
        glShaderSource(m_name, static_cast<GLsizei>(parts.size()), parts.begin(), nullptr);
        glCompileShader(m_name);
        GLint ok = GL_FALSE;
        glGetShaderiv(m_name, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            throw std::runtime_error("cannot render: a shader does not compile: " + log());
        }
    }
    ~Shader() { glDeleteShader(m_name); }
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    GLuint get() const { return m_name; }

private:
    GLuint m_name;
    std::string log() const {
        GLint length = 0;
        glGetShaderiv(m_name, GL_INFO_LOG_LENGTH, &length);
        // Keeps at least one character, so the buffer is never empty even when the driver has no
        // log.
        std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(m_name, length, nullptr, text.data());
        return text;
    }
};

Program link(const Shader& vertex, const Shader& fragment) {
    Program program(glCreateProgram());
    glAttachShader(program.get(), vertex.get());
    glAttachShader(program.get(), fragment.get());
    glLinkProgram(program.get());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        glGetProgramInfoLog(program.get(), sizeof text, nullptr, text);
        throw std::runtime_error(std::string("cannot render: a program does not link: ") + text);
    }
    return program;
}

Program link(const char* vertexSource, const char* fragmentSource) {
    return link(Shader(GL_VERTEX_SHADER, {vertexSource}),
                Shader(GL_FRAGMENT_SHADER, {fragmentSource}));
}

constexpr const char* kVersion = "#version 330 core\n";

Program link(const char* vertexSource, const Fogged& fragment) {
    return link(Shader(GL_VERTEX_SHADER, {vertexSource}),
                Shader(GL_FRAGMENT_SHADER, {kVersion, kFog, kLightReaching, fragment.body}));
}

// A screen pass whose fragment program is built with one definition before its text.
Program link(const char* definition, const char* vertexSource, const char* fragmentSource) {
    return link(Shader(GL_VERTEX_SHADER, {vertexSource}),
                Shader(GL_FRAGMENT_SHADER, {kVersion, definition, fragmentSource}));
}

constexpr const char* kOneChannel = "#define Sum float\n#define CHANNELS r\n";
constexpr const char* kEveryChannel = "#define Sum vec4\n#define CHANNELS rgba\n";
constexpr const char* kPerspective = "#define INTERP\n";
constexpr const char* kScreenLinear = "#define INTERP noperspective\n";

// The faces' programs, as the variant's bits say. Only a program that lights the corners
// takes the lighting into its vertex program.
Program linkFaces(unsigned variant) {
    const char* interpolation = (variant & kScreenLinearFaces) ? kScreenLinear : kPerspective;
    const char* cornerLit = (variant & kCornerLitFaces) ? "#define CORNER_LIT\n" : "";
    const char* peeled = (variant & kPeeledFaces) ? "#define PEELED\n" : "";
    const char* plain = (variant & kPlainFaces) ? "#define PLAIN\n" : "";
    const Shader vertex =
        (variant & kCornerLitFaces)
            ? Shader(GL_VERTEX_SHADER, {kVersion, interpolation, cornerLit, plain, kFog,
                                        kLightReaching, kLighting, kFacesVertex})
            : Shader(GL_VERTEX_SHADER, {kVersion, interpolation, plain, kFacesVertex});
    return link(vertex,
                Shader(GL_FRAGMENT_SHADER, {kVersion, interpolation, cornerLit, peeled, plain, kFog,
                                            kLightReaching, kLighting, kFacesFragment.body}));
}

} // namespace

const Program& Programs::faces(unsigned variant) {
    Program& program = m_faces.at(variant);
    if (!program.get()) {
        program = linkFaces(variant);
    }
    return program;
}

const Program& Programs::built(Kind kind) {
    // In the order of Kind.
    static constexpr Program (*kRecipes[])() = {
        [] { return link(kColoredVertex, kLinesFragment); },
        [] {
            return link(Shader(GL_VERTEX_SHADER, {kColoredVertex}),
                        Shader(GL_FRAGMENT_SHADER, {kVersion, "#define PLAIN\n", kFog,
                                                    kLightReaching, kLinesFragment.body}));
        },
        [] { return link(kMaskVertex, kMaskFragment); },
        [] { return link(kOneChannel, kScreenVertex, kBlurFragment); },
        [] { return link(kScreenVertex, kCompositeFragment); },
        [] { return link(kEveryChannel, kScreenVertex, kBlurFragment); },
        [] { return link(kScreenVertex, kLayImageFragment); },
        [] {
            return link(Shader(GL_VERTEX_SHADER, {kVersion, kPerspective, kFacesVertex}),
                        Shader(GL_FRAGMENT_SHADER,
                               {kVersion, kFog, kLightReaching, kGroundShadeFragment.body}));
        },
    };
    static_assert(std::size(kRecipes) == static_cast<std::size_t>(Kind::count));
    const auto index = static_cast<std::size_t>(kind);
    Program& program = m_programs[index];
    if (!program.get()) {
        program = kRecipes[index]();
    }
    return program;
}

} // namespace hoops::render::detail
