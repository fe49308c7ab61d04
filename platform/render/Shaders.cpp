#include "Shaders.h"

#include <stdexcept>
#include <string>

namespace hoops::render::detail {

namespace {

constexpr const char* kFacesVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 color;
uniform mat4 viewProjection;
out vec3 vNormal;
out vec3 vColor;
void main() {
    gl_Position = viewProjection * vec4(position, 1.0);
    vNormal = normal;
    vColor = color;
})";

// Two-sided: a face seen from behind is lit as its front would be.
constexpr const char* kFacesFragment = R"(#version 330 core
in vec3 vNormal;
in vec3 vColor;
uniform vec3 towardsLight;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing)
        n = -n;
    float lit = 0.3 + 0.7 * max(dot(n, towardsLight), 0.0);
    fragColor = vec4(vColor * lit, 1.0);
})";

constexpr const char* kColoredVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 color;
uniform mat4 viewProjection;
uniform float pointSize;
uniform vec3 eye;
uniform float pull;
out vec3 vColor;
void main() {
    gl_Position = viewProjection * vec4(position + (eye - position) * pull, 1.0);
    gl_PointSize = pointSize;
    vColor = color;
})";

constexpr const char* kLinesFragment = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor, 1.0);
})";

// A disc of the point's size; a smooth edge covers the last pixel in part.
constexpr const char* kPointsFragment = R"(#version 330 core
in vec3 vColor;
uniform float pointSize;
uniform int smoothEdge;
out vec4 fragColor;
void main() {
    float radius = 0.5 * pointSize;
    float d = length(gl_PointCoord - vec2(0.5)) * pointSize;
    float coverage = smoothEdge != 0 ? clamp(radius - d + 0.5, 0.0, 1.0) : (d <= radius ? 1.0 : 0.0);
    if (coverage <= 0.0)
        discard;
    fragColor = vec4(vColor, coverage);
})";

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

constexpr const char* kBlurFragment = R"(#version 330 core
uniform sampler2D source;
uniform ivec2 direction;
uniform int radius;
out vec4 fragColor;
void main() {
    ivec2 size = textureSize(source, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    float sum = 0.0;
    for (int i = -radius; i <= radius; ++i)
        sum += texelFetch(source, clamp(at + i * direction, ivec2(0), size - 1), 0).r;
    fragColor = vec4(sum / float(2 * radius + 1));
})";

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
    Shader(GLenum type, const char* source) : m_name(glCreateShader(type)) {
        glShaderSource(m_name, 1, &source, nullptr);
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
        std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(m_name, length, nullptr, text.data());
        return text;
    }
};

Program link(const char* vertexSource, const char* fragmentSource) {
    const Shader vertex(GL_VERTEX_SHADER, vertexSource);
    const Shader fragment(GL_FRAGMENT_SHADER, fragmentSource);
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

} // namespace

Programs BuildPrograms() {
    Programs p;
    p.faces = link(kFacesVertex, kFacesFragment);
    p.lines = link(kColoredVertex, kLinesFragment);
    p.points = link(kColoredVertex, kPointsFragment);
    p.mask = link(kMaskVertex, kMaskFragment);
    p.blur = link(kScreenVertex, kBlurFragment);
    p.composite = link(kScreenVertex, kCompositeFragment);
    return p;
}

} // namespace hoops::render::detail
