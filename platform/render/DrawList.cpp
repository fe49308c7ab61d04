// Walking the segments: each subsegment starts from its owner's style and applies what it sets.
#include "DrawList.h"

#include "ThreadPool.h"
#include "Vec3.h"

#include <hoops/HoopsSystem.h>
#include <hoops/OptionText.h>
#include <render/Triangles.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace hoops::render::detail {

namespace {

// The diameter of a marker's dot in pixels.
constexpr float kMarkerSize = 7;
// The most samples "anti-alias = N" asks for: more than any driver offers (the renderer takes
// what the driver has), and small enough that any number in the text becomes an int.
constexpr int kMostSamples = 64;
// Faces meeting at a sharper angle than this keep an edge under smooth shading: flat faces of
// a machined part stay flat, a tessellated curve stays smooth.
constexpr float kCreaseCosine = 0.8660254f; // cos 30°

// How see-through faces are drawn ("transparency = (style = ...)").
enum class SeeThrough { Blended, ScreenDoor, Off };

struct Style {
    Rgb face{0.75f, 0.75f, 0.75f};
    Rgb line{0, 0, 0};
    Rgb marker{0, 0, 0};
    Rgb edge{0, 0, 0};
    bool showFaces = true;
    bool showEdges = false;
    bool showLines = true;
    bool showMarkers = true;
    float weight = 1;
    std::uint64_t revision = 0; // the latest attribute revision of the segments it comes from
    bool smoothShading = true;
    bool cornerLit = false;  // "gouraud": lit at the corners, the colours interpolated
    bool perspective = true; // "perspective correction"
    bool cullBack = false;
    bool smoothLines = false;
    SeeThrough seeThrough = SeeThrough::Blended;
    bool hiddenLine = false; // the picture's: every shell's edges are drawn
    float faceDisplacement = 0;
    float generalDisplacement = 0;
    std::array<float, 2> depthRange{0, 1};
    // Heuristics: which winding faces the viewer ("right": counter-clockwise seen from the
    // front; none: no side is a back, so none is culled), whether faces hide what is behind
    // them, whether faces may be concave (else each is fanned from its first corner).
    std::optional<bool> leftHanded = false;
    bool hiddenSurfaces = true;
    bool concave = true;
    // Objects whose larger side on screen is under or over this many pixels are left out.
    float minExtent = 0;
    float maxExtent = std::numeric_limits<float>::infinity();

    bool cullsBySize() const {
        return minExtent > 0 || maxExtent < std::numeric_limits<float>::infinity();
    }
};

using Vec = Vec3<float>;

// A normal of length 1; a face without area faces +z.
Vec normalised(const Vec& v) {
    const Vec u = unit(v);
    return dot(u, u) > 0 ? u : Vec{0, 0, 1};
}

const Option* find(const std::vector<Option>& options, std::string_view name) {
    const Option* found = nullptr;
    for (const Option& option : options) {
        if (option.name == name) {
            found = &option;
        }
    }
    return found;
}

bool isWord(const Option& option, std::string_view word) {
    if (!option.value || option.value->kind != OptionValue::Kind::Word) {
        return false;
    }
    std::string text = option.value->text;
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text == word;
}

// An on/off option as held: "name", "name = on" (or any other value) are on.
bool isOn(const Option& option) {
    return !option.negated && !isWord(option, "off");
}

bool isList(const Option& option) {
    return option.value && option.value->kind == OptionValue::Kind::List;
}

float numberOf(const OptionValue& value, float fallback) {
    float f = fallback;
    std::string_view text = value.text;
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (std::from_chars(text.data(), text.data() + text.size(), f).ec != std::errc()) {
        return fallback;
    }
    return f;
}

template <std::size_t N> void readTuple(const Option& option, std::array<float, N>& out) {
    if (!isList(option) || option.value->list.size() != N) {
        return;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (option.value->list[i].value) {
            out[i] = numberOf(*option.value->list[i].value, out[i]);
        }
    }
}

// The state a sub-option sets inside a list ("anti-alias = (lines = on)"), if it is there.
std::optional<bool> subSwitch(const Option& option, std::string_view name) {
    if (!isList(option)) {
        return std::nullopt;
    }
    if (const Option* sub = find(option.value->list, name)) {
        return isOn(*sub);
    }
    return std::nullopt;
}

// "transparency": on (blended) unless off; its style may say screen door or off. How blended
// faces are ordered (sorted or peeled) is the picture's: peelLayersOf.
void applyTransparency(const Option& option, Style& style) {
    if (!isOn(option)) {
        style.seeThrough = SeeThrough::Off;
        return;
    }
    style.seeThrough = SeeThrough::Blended;
    if (!isList(option)) {
        return;
    }
    if (const Option* kind = find(option.value->list, "style")) {
        style.seeThrough = isWord(*kind, "screen door") ? SeeThrough::ScreenDoor
                           : isWord(*kind, "off")       ? SeeThrough::Off
                                                        : SeeThrough::Blended;
    }
}

// "lighting interpolation": off shades each face flat; on smooth, lit at each pixel ("phong",
// the default) or at the corners with the colours interpolated ("gouraud"); "faces = ..." says
// the same for faces. Edges are drawn unlit in their colour, so "edges = ..." changes nothing.
void applyLightingInterpolation(const Option& option, Style& style) {
    const Option* faces = &option;
    if (isList(option)) {
        faces = find(option.value->list, "faces");
        if (!faces) {
            return;
        }
    }
    style.smoothShading = isOn(*faces);
    style.cornerLit = isWord(*faces, "gouraud");
}

void applyRendering(const std::vector<Option>& options, Style& style) {
    if (const Option* transparency = find(options, "transparency")) {
        applyTransparency(*transparency, style);
    }
    const std::pair<std::string_view, float Style::*> displacements[] = {
        {"face displacement", &Style::faceDisplacement},
        {"general displacement", &Style::generalDisplacement}};
    for (const auto& [name, member] : displacements) {
        if (const Option* option = find(options, name); option && option->value) {
            style.*member = numberOf(*option->value, 0);
        }
    }
    // Within 0 to 1, near before far; another range is drawn as the whole.
    if (const Option* range = find(options, "depth range")) {
        std::array<float, 2> given{0, 1};
        readTuple(*range, given);
        if (given[0] >= 0 && given[0] <= given[1] && given[1] <= 1) {
            style.depthRange = given;
        } else {
            style.depthRange = {0, 1};
        }
    }
    if (const Option* interpolation = find(options, "lighting interpolation")) {
        applyLightingInterpolation(*interpolation, style);
    }
    if (const Option* correction = find(options, "perspective correction")) {
        style.perspective = isOn(*correction);
    }
    if (const Option* antiAlias = find(options, "anti-alias")) {
        if (const std::optional<bool> lines = subSwitch(*antiAlias, "lines")) {
            style.smoothLines = *lines;
        } else if (!isList(*antiAlias)) {
            style.smoothLines = isOn(*antiAlias);
        }
    }
}

// The number a sub-option sets inside a list ("culling = (extent = 10)"), if it is there.
std::optional<float> subNumber(const Option& option, std::string_view name) {
    if (!isList(option)) {
        return std::nullopt;
    }
    const Option* sub = find(option.value->list, name);
    if (!sub || !sub->value || sub->value->kind != OptionValue::Kind::Number) {
        return std::nullopt;
    }
    return numberOf(*sub->value, 0);
}

void applyCulling(const Option& culling, Style& style) {
    if (!isList(culling)) {
        if (!isOn(culling)) {
            style.cullBack = false;
            style.minExtent = 0;
            style.maxExtent = std::numeric_limits<float>::infinity();
        }
        return;
    }
    if (const std::optional<bool> backplane = subSwitch(culling, "backplane")) {
        style.cullBack = *backplane;
    }
    if (const std::optional<float> extent = subNumber(culling, "extent")) {
        style.minExtent = std::max(0.0f, *extent);
    }
    if (const std::optional<float> extent = subNumber(culling, "maximum extent")) {
        style.maxExtent = *extent > 0 ? *extent : std::numeric_limits<float>::infinity();
    }
}

void applyHeuristics(const std::vector<Option>& options, Style& style) {
    if (const Option* culling = find(options, "backplane culling")) {
        style.cullBack = isOn(*culling);
    }
    if (const Option* culling = find(options, "culling")) {
        applyCulling(*culling, style);
    }
    if (const Option* handedness = find(options, "polygon handedness")) {
        if (!isOn(*handedness)) {
            style.leftHanded = std::nullopt;
        } else if (isWord(*handedness, "left") || isWord(*handedness, "right")) {
            style.leftHanded = isWord(*handedness, "left");
        }
    }
    if (const Option* hidden = find(options, "hidden surfaces")) {
        style.hiddenSurfaces = isOn(*hidden);
    }
    if (const Option* concave = find(options, "concave polygons")) {
        style.concave = isOn(*concave);
    }
}

void applyVisibility(const std::vector<Option>& options, Style& style) {
    const std::pair<std::string_view, bool Style::*> kinds[] = {{"faces", &Style::showFaces},
                                                                {"edges", &Style::showEdges},
                                                                {"lines", &Style::showLines},
                                                                {"markers", &Style::showMarkers}};
    for (const auto& [name, shown] : kinds) {
        if (const Option* option = find(options, name)) {
            style.*shown = isOn(*option);
        }
    }
}

Style styleOf(HC_KEY segment, Style style) {
    applyRendering(ParseOptions(ShowRenderingOptions(segment)), style);
    applyHeuristics(ParseOptions(ShowHeuristics(segment)), style);
    applyVisibility(ParseOptions(ShowVisibility(segment)), style);
    if (const std::optional<double> weight = ShowLineWeight(segment)) {
        style.weight = static_cast<float>(*weight);
    }
    if (const std::optional<Rgb> c = SegmentColor(segment, "faces")) {
        style.face = *c;
    }
    if (const std::optional<Rgb> c = SegmentColor(segment, "lines")) {
        style.line = *c;
    }
    if (const std::optional<Rgb> c = SegmentColor(segment, "markers")) {
        style.marker = *c;
    }
    if (const std::optional<Rgb> c = SegmentColor(segment, "edges")) {
        style.edge = *c;
    }
    return style;
}

// A range of lines or points (polylines, edges, markers and the dots that round their
// corners), drawn as the style says.
Range strokeRange(const Style& style, std::uint32_t first, std::uint32_t count, float width) {
    return Range{.first = first,
                 .count = count,
                 .width = width,
                 .depthTested = style.hiddenSurfaces,
                 .antiAliased = style.smoothLines,
                 .displacement = style.generalDisplacement,
                 .depthNear = style.depthRange[0],
                 .depthFar = style.depthRange[1]};
}

// Appends the range, or lengthens the last one when it ends where this one starts and draws
// the same way.
void addRange(std::vector<Range>& ranges, const Range& range) {
    if (range.count == 0) {
        return;
    }
    if (!ranges.empty()) {
        Range& last = ranges.back();
        if (last.first + last.count == range.first && last.drawsLike(range)) {
            last.count += range.count;
            return;
        }
    }
    ranges.push_back(range);
}

ColoredVertex colored(const HC_POINT& p, const Rgb& c) {
    return ColoredVertex{{p.x, p.y, p.z}, {c.r, c.g, c.b}};
}

// The faces of a shell, each with its holes.
struct Faces {
    std::span<const int> list;
    template <class Visit> void each(Visit visit) const { EachFace(list, visit); }
};

// Newell's normal of the face's outer loop: right-handed about the order of its points, its
// length twice the area.
Vec faceNormal(std::span<const HC_POINT> points, const FaceLoop& outer) {
    Vec normal{0, 0, 0};
    for (std::size_t i = 0; i < outer.count; ++i) {
        const HC_POINT& a = points[static_cast<std::size_t>(outer.corners[i])];
        const HC_POINT& b = points[static_cast<std::size_t>(outer.corners[(i + 1) % outer.count])];
        normal[0] += (a.y - b.y) * (a.z + b.z);
        normal[1] += (a.z - b.z) * (a.x + b.x);
        normal[2] += (a.x - b.x) * (a.y + b.y);
    }
    return normal;
}

// Calls visit(point) for each corner of each loop of the face.
template <class Visit> void eachCorner(std::span<const FaceLoop> loops, Visit visit) {
    for (const FaceLoop& loop : loops) {
        for (std::size_t i = 0; i < loop.count; ++i) {
            visit(static_cast<std::size_t>(loop.corners[i]));
        }
    }
}

// The faces at each point of a shell, in two flat lists: the faces at point p are
// faces[start[p]] up to faces[start[p + 1]], in face order. A face list is counted in int, so
// its faces and corners number less than 2^32.
class FacesAtPoints {
public:
    FacesAtPoints(const Faces& faces, std::size_t pointCount) : m_start(pointCount + 1, 0) {
        faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            eachCorner(loops, [&](std::size_t p) { ++m_start[p + 1]; });
        });
        for (std::size_t p = 0; p < pointCount; ++p) {
            m_start[p + 1] += m_start[p];
        }
        m_faces.resize(m_start[pointCount]);
        std::vector<std::uint32_t> next(m_start.begin(), m_start.end() - 1);
        faces.each([&](std::size_t face, std::span<const FaceLoop> loops) {
            eachCorner(loops, [&](std::size_t p) {
                m_faces[next[p]++] = static_cast<std::uint32_t>(face);
            });
        });
    }

    std::span<const std::uint32_t> at(std::size_t point) const {
        return {m_faces.data() + m_start[point], m_start[point + 1] - m_start[point]};
    }

private:
    std::vector<std::uint32_t> m_start;
    std::vector<std::uint32_t> m_faces;
};

class ShellBuilder {
public:
    ShellBuilder(const GeometryView& shell, const Style& style, FaceTriangulator& triangulator,
                 DrawList& out)
        : m_points(shell.points), m_faces{shell.faces}, m_style(style),
          m_triangulator(triangulator), m_out(out) {}

    void build() {
        if (m_style.showFaces) {
            buildFaces();
        }
        if (m_style.showEdges || m_style.hiddenLine) {
            buildEdges();
        }
    }

private:
    std::span<const HC_POINT> m_points;
    Faces m_faces;
    const Style& m_style;
    FaceTriangulator& m_triangulator;
    DrawList& m_out;
    std::vector<Vec> m_normals;             // per face, unnormalised
    std::vector<std::uint32_t> m_made;      // the vertices of the face being built
    std::vector<std::uint32_t> m_triangles; // its triangles, in its corner numbers
    std::vector<MixedCorner> m_mixed;       // the points its tessellation made

    void buildFaces() {
        const auto firstIndex = static_cast<std::uint32_t>(m_out.faceIndices.size());
        // Room for what the faces take without creases or crossings: a vertex a point (smooth)
        // or a corner (flat), and n - 2 triangles a face of n corners, 2 more a hole.
        std::size_t faces = 0;
        std::size_t corners = 0;
        std::size_t triangles = 0;
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            ++faces;
            for (const FaceLoop& loop : loops) {
                corners += loop.count;
                triangles += loop.count;
            }
            triangles += 2 * loops.size() - 4;
        });
        m_normals.reserve(faces);
        m_out.faceVertices.reserve(m_out.faceVertices.size() +
                                   (m_style.smoothShading ? m_points.size() : corners));
        m_out.faceIndices.reserve(m_out.faceIndices.size() + 3 * triangles);
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            m_normals.push_back(faceNormal(m_points, loops.front()));
        });
        if (m_style.smoothShading) {
            buildSmooth();
        } else {
            buildFlat();
        }
        const bool seeThrough = alpha() < 1;
        addRange(seeThrough && m_style.seeThrough == SeeThrough::Blended ? m_out.blendedRanges
                                                                         : m_out.faceRanges,
                 Range{.first = firstIndex,
                       .count = static_cast<std::uint32_t>(m_out.faceIndices.size()) - firstIndex,
                       .cullBackFaces = m_style.cullBack && m_style.leftHanded.has_value(),
                       .frontClockwise = m_style.leftHanded.value_or(false),
                       .depthTested = m_style.hiddenSurfaces,
                       .screenDoor = seeThrough && m_style.seeThrough == SeeThrough::ScreenDoor,
                       .cornerLit = m_style.smoothShading && m_style.cornerLit,
                       .screenLinear = !m_style.perspective,
                       .displacement = m_style.faceDisplacement + m_style.generalDisplacement,
                       .depthNear = m_style.depthRange[0],
                       .depthFar = m_style.depthRange[1]});
    }

    // The faces' opacity: their colour's, unless transparency is off.
    float alpha() const {
        if (m_style.seeThrough == SeeThrough::Off) {
            return 1;
        }
        return 1 - std::clamp(m_style.face.transmission, 0.0f, 1.0f);
    }

    // Each boundary of each face once, however many faces share it, as lines of the edge
    // colour with the line weight.
    void buildEdges() {
        std::vector<std::pair<int, int>> edges;
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            for (const FaceLoop& loop : loops) {
                for (std::size_t i = 0; i < loop.count; ++i) {
                    const int a = loop.corners[i];
                    const int b = loop.corners[(i + 1) % loop.count];
                    if (a != b) {
                        edges.emplace_back(std::min(a, b), std::max(a, b));
                    }
                }
            }
        });
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        // Each corner once, in order, and the edges as pairs of them.
        std::vector<int> corners;
        corners.reserve(2 * edges.size());
        for (const auto& [a, b] : edges) {
            corners.push_back(a);
            corners.push_back(b);
        }
        std::sort(corners.begin(), corners.end());
        corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
        const auto base = static_cast<std::uint32_t>(m_out.lineVertices.size());
        for (int p : corners) {
            m_out.lineVertices.push_back(
                colored(m_points[static_cast<std::size_t>(p)], m_style.edge));
        }
        const auto vertexOf = [&](int p) {
            return base +
                   static_cast<std::uint32_t>(std::lower_bound(corners.begin(), corners.end(), p) -
                                              corners.begin());
        };
        const float width = std::max(m_style.weight, 1.0f);
        const auto first = static_cast<std::uint32_t>(m_out.lineIndices.size());
        for (const auto& [a, b] : edges) {
            m_out.lineIndices.push_back(vertexOf(a));
            m_out.lineIndices.push_back(vertexOf(b));
        }
        addRange(m_out.lineRanges,
                 strokeRange(m_style, first,
                             static_cast<std::uint32_t>(m_out.lineIndices.size()) - first, width));
        if (width < 2) {
            return;
        }
        // As for polylines: a round dot at each corner joins wide edges.
        const auto dots = static_cast<std::uint32_t>(m_out.pointVertices.size());
        for (int p : corners) {
            m_out.pointVertices.push_back(
                colored(m_points[static_cast<std::size_t>(p)], m_style.edge));
        }
        addRange(m_out.pointRanges,
                 strokeRange(m_style, dots, static_cast<std::uint32_t>(corners.size()), width));
    }

    // The face's vertex list, emptied: one list for all the faces, so that none allocates.
    std::vector<std::uint32_t>& startFace() {
        m_made.clear();
        return m_made;
    }

    std::uint32_t vertex(const HC_POINT& p, const Vec& normal) {
        const Vec n = normalised(normal);
        const Rgb& c = m_style.face;
        m_out.faceVertices.push_back(
            FaceVertex{{p.x, p.y, p.z}, {n[0], n[1], n[2]}, {c.r, c.g, c.b, alpha()}});
        return static_cast<std::uint32_t>(m_out.faceVertices.size() - 1);
    }

    // The triangles of the face whose corners' vertices `made` holds, loop after loop; a point
    // the tessellation makes gets a vertex whose normal mixes its corners'.
    void triangles(std::span<const FaceLoop> loops, std::vector<std::uint32_t>& made) {
        m_triangles.clear();
        m_mixed.clear();
        if (!m_style.concave) {
            fan(loops.front().count);
            return;
        }
        m_triangulator.Triangulate(m_points, loops, m_triangles, m_mixed);
        for (const MixedCorner& corner : m_mixed) {
            Vec normal{0, 0, 0};
            for (std::size_t i = 0; i < corner.from.size(); ++i) {
                if (corner.weight[i] > 0) {
                    const float* n = m_out.faceVertices[made[corner.from[i]]].normal;
                    normal = add(normal, {corner.weight[i] * n[0], corner.weight[i] * n[1],
                                          corner.weight[i] * n[2]});
                }
            }
            made.push_back(vertex(corner.point, normal));
        }
        for (std::uint32_t number : m_triangles) {
            m_out.faceIndices.push_back(made[number]);
        }
    }

    // Under "no concave polygons" a face is taken to be convex: a fan from its first corner,
    // its holes ignored, as a display that trusts the promise draws it.
    void fan(std::size_t corners) {
        for (std::size_t i = 1; i + 1 < corners; ++i) {
            for (std::size_t corner : {std::size_t{0}, i, i + 1}) {
                m_out.faceIndices.push_back(m_made[corner]);
            }
        }
    }

    void buildFlat() {
        m_faces.each([&](std::size_t face, std::span<const FaceLoop> loops) {
            std::vector<std::uint32_t>& made = startFace();
            eachCorner(loops, [&](std::size_t p) {
                made.push_back(vertex(m_points[p], m_normals[face]));
            });
            triangles(loops, made);
        });
    }

    // Each point's normal is the area-weighted mean of its faces'; where the faces at a point
    // meet at a crease, each corner takes the mean of the faces near its own face instead.
    void buildSmooth() {
        const FacesAtPoints facesAt(m_faces, m_points.size());
        std::vector<Vec> units; // the faces' normals, normalised once for all the comparisons
        units.reserve(m_normals.size());
        for (const Vec& normal : m_normals) {
            units.push_back(normalised(normal));
        }
        std::vector<std::optional<std::uint32_t>> shared(m_points.size());
        for (std::size_t p = 0; p < m_points.size(); ++p) {
            Vec sum{0, 0, 0};
            for (std::size_t face : facesAt.at(p)) {
                sum = add(sum, m_normals[face]);
            }
            const Vec mean = normalised(sum);
            bool creased = false;
            for (std::size_t face : facesAt.at(p)) {
                creased = creased || dot(units[face], mean) < kCreaseCosine;
            }
            if (!creased && !facesAt.at(p).empty()) {
                shared[p] = vertex(m_points[p], sum);
            }
        }
        m_faces.each([&](std::size_t face, std::span<const FaceLoop> loops) {
            std::vector<std::uint32_t>& made = startFace();
            const Vec& own = units[face];
            eachCorner(loops, [&](std::size_t p) {
                if (shared[p]) {
                    made.push_back(*shared[p]);
                    return;
                }
                Vec sum{0, 0, 0};
                for (std::size_t other : facesAt.at(p)) {
                    if (dot(units[other], own) >= kCreaseCosine) {
                        sum = add(sum, m_normals[other]);
                    }
                }
                made.push_back(vertex(m_points[p], sum));
            });
            triangles(loops, made);
        });
    }
};

// The larger side, in pixels, of the rectangle on screen round the points (at least `least`);
// infinite when a point lies at or behind the eye, as its size on screen has no bound.
float screenExtent(std::span<const HC_POINT> points, const ScreenProjection& screen, float least) {
    const Matrix& m = screen.viewProjection;
    float low[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    float high[2] = {-low[0], -low[1]};
    for (const HC_POINT& p : points) {
        const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (!(w > 0)) {
            return std::numeric_limits<float>::infinity();
        }
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const float clip = m[axis] * p.x + m[4 + axis] * p.y + m[8 + axis] * p.z + m[12 + axis];
            low[axis] = std::min(low[axis], clip / w);
            high[axis] = std::max(high[axis], clip / w);
        }
    }
    const float across = (high[0] - low[0]) / 2 * static_cast<float>(screen.width);
    const float up = (high[1] - low[1]) / 2 * static_cast<float>(screen.height);
    return std::max({across, up, least});
}

bool culledBySize(const GeometryView& geometry, const Style& style, const ScreenProjection& screen,
                  float least, DrawList& out) {
    if (!style.cullsBySize()) {
        return false;
    }
    out.usedScreen = true;
    const float extent = screenExtent(geometry.points, screen, least);
    return extent < style.minExtent || extent > style.maxExtent;
}

// How many vertices and indices of each kind something adds to a draw list.
struct Counts {
    std::size_t faceVertices = 0;
    std::size_t faceIndices = 0;
    std::size_t lineVertices = 0;
    std::size_t lineIndices = 0;
    std::size_t pointVertices = 0;

    Counts& operator+=(const Counts& more) {
        faceVertices += more.faceVertices;
        faceIndices += more.faceIndices;
        lineVertices += more.lineVertices;
        lineIndices += more.lineIndices;
        pointVertices += more.pointVertices;
        return *this;
    }
};

Counts countsOf(const DrawList& list) {
    return {list.faceVertices.size(), list.faceIndices.size(), list.lineVertices.size(),
            list.lineIndices.size(), list.pointVertices.size()};
}

// One polyline, marker or shell to draw, in the order of the walk, with its style.
struct Item {
    Entity::Type type;
    std::uint32_t shell = 0; // shells: its place in Gather::shells
    HC_KEY key = 0;
    GeometryView geometry;
    const Style* style = nullptr;

    bool wide() const { return type == Entity::Type::Polyline && lineWidth() >= 2; }
    float lineWidth() const { return std::max(style->weight, 1.0f); }
};

// A shell tessellated on its own, ranges counted from its own first vertex and index.
struct ShellPart {
    const KeptShell* kept = nullptr; // where an earlier gather left it, if it is the same
    DrawList list;
    Counts counts; // of the list, kept once it is freed
    std::optional<std::array<std::array<float, 3>, 2>> faceBox;
};

std::optional<std::array<std::array<float, 3>, 2>> boxOf(const std::vector<FaceVertex>& vertices) {
    if (vertices.empty()) {
        return std::nullopt;
    }
    std::array<std::array<float, 3>, 2> box{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        box[0][axis] = box[1][axis] = vertices.front().position[axis];
    }
    for (const FaceVertex& v : vertices) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            box[0][axis] = std::min(box[0][axis], v.position[axis]);
            box[1][axis] = std::max(box[1][axis], v.position[axis]);
        }
    }
    return box;
}

// Below this many points and face list numbers a scene is gathered on the calling thread
// alone: the threads would cost more than they save.
constexpr std::size_t kParallelWork = std::size_t{1} << 17;

std::atomic<int> g_gatherThreads{0};
std::atomic<std::uint64_t> g_tessellated{0};

// Shells of fewer points and face list numbers are tessellated again rather than noted.
constexpr std::size_t kKeptShellWork = 256;

// The gather: the walk over the segments (on the calling thread; it reads the styles), then
// the shells tessellated each on its own and everything written into the arrays at its place
// in the walk's order, both in chunks of about equal work on the thread pool for a large
// scene. The list is the same, element for element, whatever the number of threads.
class Gather {
public:
    Gather(const ScreenProjection& screen, DrawList& out, const KeptShells* earlier,
           KeptShells* made)
        : m_screen(screen), m_out(out), m_earlier(earlier), m_made(made) {}

    void Walk(HC_KEY segment, const Style& inherited) {
        // Recursion follows the nesting of segments, which the graphics system keeps shallow.
        Style& style = m_styles.emplace_back(styleOf(segment, inherited));
        style.revision = std::max(inherited.revision, SegmentRevisions(segment).attributes);
        for (const Entity& entity : ShowContents(segment)) {
            switch (entity.type) {
            case Entity::Type::Segment:
                Walk(entity.key, style);
                break;
            case Entity::Type::Shell:
                if (style.showFaces || style.showEdges || style.hiddenLine) {
                    Add(entity, style, 0);
                }
                break;
            case Entity::Type::Polyline:
                if (style.showLines) {
                    Add(entity, style, style.weight);
                }
                break;
            case Entity::Type::Marker:
                if (style.showMarkers) {
                    Add(entity, style, kMarkerSize);
                }
                break;
            }
        }
    }

    // The shells tessellated, the ranges in order and the faces' box: all but the arrays.
    void Prepare() {
        m_chunks = ChunksFor(m_work);
        Tessellate();
        for (const Item& item : m_items) {
            m_total += CountsOfItem(item);
        }
        AddRanges();
        for (const ShellPart& part : m_parts) {
            if (part.faceBox) {
                Extend(part.faceBox);
            }
        }
        m_out.faceBox = m_faceBox;
    }

    // The arrays: from the storage, where it takes them, else the list's own.
    void Finish(ListStorage* storage) { Write(Allocate(m_total, storage)); }

private:
    const ScreenProjection& m_screen;
    DrawList& m_out;
    const KeptShells* m_earlier;
    KeptShells* m_made;
    std::deque<Style> m_styles; // where the items point
    std::vector<Item> m_items;
    std::vector<ShellPart> m_parts; // one for each shell item
    std::size_t m_work = 0;         // points and face list numbers
    std::size_t m_chunks = 1;
    Counts m_total;
    std::optional<std::array<std::array<float, 3>, 2>> m_faceBox;

    void Add(const Entity& entity, const Style& style, float least) {
        const GeometryView geometry = ViewGeometry(entity.key);
        if (culledBySize(geometry, style, m_screen, least, m_out)) {
            return;
        }
        Item item{entity.type, 0, entity.key, geometry, &style};
        if (entity.type == Entity::Type::Shell) {
            item.shell = static_cast<std::uint32_t>(m_parts.size());
            m_parts.emplace_back();
        }
        m_items.push_back(item);
        m_work += geometry.points.size() + geometry.faces.size();
    }

    static std::size_t ChunksFor(std::size_t work) {
        if (work < kParallelWork) {
            return 1; // and no pool made for it
        }
        const int asked = g_gatherThreads.load();
        const std::size_t threads =
            asked > 0 ? static_cast<std::size_t>(asked) : ThreadPool::Instance().Threads();
        if (threads < 2) {
            return 1;
        }
        // A few chunks a thread, so that one slow chunk does not hold up the rest.
        return std::min(4 * threads, work / (kParallelWork / 8));
    }

    // Runs task(first, end) over contiguous runs of n things of about equal work.
    template <class WorkOf, class Task>
    static void InChunks(std::size_t n, std::size_t chunks, WorkOf workOf, Task task) {
        if (chunks <= 1 || n <= 1) {
            task(std::size_t{0}, n);
            return;
        }
        std::size_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            total += workOf(i) + 1;
        }
        std::vector<std::size_t> starts{0};
        std::size_t done = 0;
        for (std::size_t i = 0; i < n; ++i) {
            done += workOf(i) + 1;
            if (done * chunks >= total * starts.size() && i + 1 < n) {
                starts.push_back(i + 1);
            }
        }
        starts.push_back(n);
        ThreadPool::Instance().Run(
            starts.size() - 1, [&](std::size_t chunk) { task(starts[chunk], starts[chunk + 1]); });
    }

    void Tessellate() {
        std::vector<const Item*> shells;
        shells.reserve(m_parts.size());
        for (const Item& item : m_items) {
            if (item.type == Entity::Type::Shell) {
                shells.push_back(&item);
            }
        }
        InChunks(
            shells.size(), m_chunks,
            [&](std::size_t i) {
                return shells[i]->geometry.points.size() + shells[i]->geometry.faces.size();
            },
            [&](std::size_t first, std::size_t end) {
                FaceTriangulator triangulator;
                for (std::size_t i = first; i < end; ++i) {
                    ShellPart& part = m_parts[shells[i]->shell];
                    if (const KeptShell* kept = Kept(*shells[i])) {
                        part.kept = kept;
                        part.faceBox = kept->faceBox;
                        part.counts = {kept->count[0], kept->count[1], kept->count[2],
                                       kept->count[3], kept->count[4]};
                        continue;
                    }
                    ShellBuilder(shells[i]->geometry, *shells[i]->style, triangulator, part.list)
                        .build();
                    g_tessellated.fetch_add(1, std::memory_order_relaxed);
                    part.faceBox = boxOf(part.list.faceVertices);
                    part.counts = countsOf(part.list);
                }
            });
    }

    const KeptShell* Kept(const Item& shell) const {
        if (!m_earlier) {
            return nullptr;
        }
        const auto it = m_earlier->shells.find(shell.key);
        return it != m_earlier->shells.end() && it->second.style == shell.style->revision
                   ? &it->second
                   : nullptr;
    }

    Counts CountsOfItem(const Item& item) const {
        const std::size_t n = item.geometry.points.size();
        switch (item.type) {
        case Entity::Type::Shell:
            return m_parts[item.shell].counts;
        case Entity::Type::Polyline:
            return {0, 0, n, 2 * (n - 1), item.wide() ? n : 0};
        case Entity::Type::Marker:
            return {0, 0, 0, 0, 1};
        case Entity::Type::Segment:
            break;
        }
        return {};
    }

    void Extend(const std::optional<std::array<std::array<float, 3>, 2>>& box) {
        if (!m_faceBox) {
            m_faceBox = box;
            return;
        }
        for (std::size_t axis = 0; axis < 3; ++axis) {
            (*m_faceBox)[0][axis] = std::min((*m_faceBox)[0][axis], (*box)[0][axis]);
            (*m_faceBox)[1][axis] = std::max((*m_faceBox)[1][axis], (*box)[1][axis]);
        }
    }

    // The ranges, in the walk's order, as the items would add them one after another.
    void AddRanges() {
        Counts at;
        const auto shifted = [](std::vector<Range>& to, const std::vector<Range>& from,
                                std::size_t by) {
            for (Range range : from) {
                range.first += static_cast<std::uint32_t>(by);
                addRange(to, range);
            }
        };
        for (const Item& item : m_items) {
            const Style& style = *item.style;
            const auto n = static_cast<std::uint32_t>(item.geometry.points.size());
            switch (item.type) {
            case Entity::Type::Shell: {
                const ShellPart& part = m_parts[item.shell];
                const KeptShell ranges = part.kept ? *part.kept : RangesOf(part.list);
                shifted(m_out.faceRanges, ranges.faceRanges, at.faceIndices);
                shifted(m_out.blendedRanges, ranges.blendedRanges, at.faceIndices);
                shifted(m_out.lineRanges, ranges.lineRanges, at.lineIndices);
                shifted(m_out.pointRanges, ranges.pointRanges, at.pointVertices);
                Note(item, part, at, ranges);
                break;
            }
            case Entity::Type::Polyline:
                addRange(m_out.lineRanges,
                         strokeRange(style, static_cast<std::uint32_t>(at.lineIndices), 2 * (n - 1),
                                     item.lineWidth()));
                // Wide lines have no joins: a round dot at each point rounds the corners and
                // the ends.
                if (item.wide()) {
                    addRange(m_out.pointRanges,
                             strokeRange(style, static_cast<std::uint32_t>(at.pointVertices), n,
                                         item.lineWidth()));
                }
                break;
            case Entity::Type::Marker:
                addRange(m_out.pointRanges,
                         strokeRange(style, static_cast<std::uint32_t>(at.pointVertices), 1,
                                     kMarkerSize));
                break;
            case Entity::Type::Segment:
                break;
            }
            at += CountsOfItem(item);
        }
    }

    static KeptShell RangesOf(const DrawList& list) {
        KeptShell ranges;
        ranges.faceRanges = list.faceRanges;
        ranges.blendedRanges = list.blendedRanges;
        ranges.lineRanges = list.lineRanges;
        ranges.pointRanges = list.pointRanges;
        return ranges;
    }

    // Large shells are noted for the next gather; small ones are as quickly made again.
    void Note(const Item& item, const ShellPart& part, const Counts& at, KeptShell ranges) {
        if (!m_made || item.geometry.points.size() + item.geometry.faces.size() < kKeptShellWork) {
            return;
        }
        ranges.style = item.style->revision;
        ranges.first = {at.faceVertices, at.faceIndices, at.lineVertices, at.lineIndices,
                        at.pointVertices};
        ranges.count = {part.counts.faceVertices, part.counts.faceIndices, part.counts.lineVertices,
                        part.counts.lineIndices, part.counts.pointVertices};
        ranges.faceBox = part.faceBox;
        m_made->shells[item.key] = std::move(ranges);
    }

    using Arrays = ListStorage::Arrays;

    Arrays Allocate(const Counts& total, ListStorage* storage) {
        const ListStorage::Sizes sizes{total.faceVertices, total.faceIndices, total.lineVertices,
                                       total.lineIndices, total.pointVertices};
        if (storage) {
            if (const std::optional<Arrays> arrays = storage->Allocate(sizes, m_out)) {
                return *arrays;
            }
        }
        m_out.faceVertices.resize(total.faceVertices);
        m_out.faceIndices.resize(total.faceIndices);
        m_out.lineVertices.resize(total.lineVertices);
        m_out.lineIndices.resize(total.lineIndices);
        m_out.pointVertices.resize(total.pointVertices);
        return {m_out.faceVertices.data(), m_out.faceIndices.data(), m_out.lineVertices.data(),
                m_out.lineIndices.data(), m_out.pointVertices.data()};
    }

    // Every item's vertices and indices at its place; parts are freed once written.
    void Write(const Arrays& arrays) {
        InChunks(
            m_items.size(), m_chunks,
            [&](std::size_t i) {
                return m_items[i].geometry.points.size() + m_items[i].geometry.faces.size();
            },
            [&](std::size_t first, std::size_t end) { WriteItems(arrays, first, end); });
    }

    void WriteItems(const Arrays& arrays, std::size_t first, std::size_t end) {
        // Where the chunk starts: the counts of every item before it.
        Counts at;
        for (std::size_t i = 0; i < first; ++i) {
            at += CountsOfItem(m_items[i]);
        }
        for (std::size_t i = first; i < end; ++i) {
            const Item& item = m_items[i];
            WriteItem(arrays, item, at);
            at += CountsOfItem(item);
            if (item.type == Entity::Type::Shell) {
                m_parts[item.shell].list = DrawList{};
            }
        }
    }

    // A shell from where the earlier gather left it, its indices moved with it.
    void WriteKept(const Arrays& arrays, const KeptShell& kept, const Counts& at) const {
        const KeptShells& from = *m_earlier;
        const auto moved = [](const std::uint32_t* source, std::size_t count, std::size_t was,
                              std::size_t now, std::uint32_t* to) {
            std::transform(source, source + count, to, [&](std::uint32_t index) {
                return static_cast<std::uint32_t>(index - was + now);
            });
        };
        std::copy_n(from.faceVertices + kept.first[0], kept.count[0],
                    arrays.faceVertices + at.faceVertices);
        moved(from.faceIndices + kept.first[1], kept.count[1], kept.first[0], at.faceVertices,
              arrays.faceIndices + at.faceIndices);
        std::copy_n(from.lineVertices + kept.first[2], kept.count[2],
                    arrays.lineVertices + at.lineVertices);
        moved(from.lineIndices + kept.first[3], kept.count[3], kept.first[2], at.lineVertices,
              arrays.lineIndices + at.lineIndices);
        std::copy_n(from.pointVertices + kept.first[4], kept.count[4],
                    arrays.pointVertices + at.pointVertices);
    }

    void WriteItem(const Arrays& arrays, const Item& item, const Counts& at) const {
        const Style& style = *item.style;
        const std::span<const HC_POINT> points = item.geometry.points;
        switch (item.type) {
        case Entity::Type::Shell: {
            if (const KeptShell* kept = m_parts[item.shell].kept) {
                WriteKept(arrays, *kept, at);
                break;
            }
            const DrawList& part = m_parts[item.shell].list;
            std::copy(part.faceVertices.begin(), part.faceVertices.end(),
                      arrays.faceVertices + at.faceVertices);
            const auto faceBase = static_cast<std::uint32_t>(at.faceVertices);
            std::transform(part.faceIndices.begin(), part.faceIndices.end(),
                           arrays.faceIndices + at.faceIndices,
                           [&](std::uint32_t index) { return index + faceBase; });
            std::copy(part.lineVertices.begin(), part.lineVertices.end(),
                      arrays.lineVertices + at.lineVertices);
            const auto lineBase = static_cast<std::uint32_t>(at.lineVertices);
            std::transform(part.lineIndices.begin(), part.lineIndices.end(),
                           arrays.lineIndices + at.lineIndices,
                           [&](std::uint32_t index) { return index + lineBase; });
            std::copy(part.pointVertices.begin(), part.pointVertices.end(),
                      arrays.pointVertices + at.pointVertices);
            break;
        }
        case Entity::Type::Polyline: {
            ColoredVertex* vertices = arrays.lineVertices + at.lineVertices;
            for (std::size_t k = 0; k < points.size(); ++k) {
                vertices[k] = colored(points[k], style.line);
            }
            std::uint32_t* indices = arrays.lineIndices + at.lineIndices;
            const auto base = static_cast<std::uint32_t>(at.lineVertices);
            for (std::size_t k = 0; k + 1 < points.size(); ++k) {
                indices[2 * k] = base + static_cast<std::uint32_t>(k);
                indices[2 * k + 1] = base + static_cast<std::uint32_t>(k + 1);
            }
            if (item.wide()) {
                std::copy(vertices, vertices + points.size(),
                          arrays.pointVertices + at.pointVertices);
            }
            break;
        }
        case Entity::Type::Marker:
            arrays.pointVertices[at.pointVertices] = colored(points.front(), style.marker);
            break;
        case Entity::Type::Segment:
            break;
        }
    }
};

Shadow shadowOf(const std::vector<Option>& rendering) {
    Shadow shadow;
    const Option* option = find(rendering, "simple shadow");
    if (!option || !isOn(*option)) {
        return shadow;
    }
    shadow.on = true;
    if (!isList(*option)) {
        return shadow;
    }
    const std::vector<Option>& items = option->value->list;
    for (const Option& item : items) {
        if (item.name == "off") {
            shadow.on = false;
        } else if (item.name == "on") {
            shadow.on = true;
        }
    }
    if (const Option* plane = find(items, "plane")) {
        readTuple(*plane, shadow.plane);
    }
    if (const Option* light = find(items, "light")) {
        readTuple(*light, shadow.light);
    }
    if (const Option* blurring = find(items, "blurring"); blurring && blurring->value) {
        shadow.blurring = std::max(0.0f, numberOf(*blurring->value, 0));
    }
    if (const Option* opacity = find(items, "opacity"); opacity && opacity->value) {
        shadow.opacity = std::clamp(numberOf(*opacity->value, shadow.opacity), 0.0f, 1.0f);
    }
    if (const Option* color = find(items, "color"); color && color->value) {
        if (const std::optional<Rgb> c = NamedColor(color->value->text)) {
            shadow.color = {c->r, c->g, c->b};
        }
    }
    return shadow;
}

Fog fogOf(const std::vector<Option>& rendering) {
    Fog fog;
    const Option* option = find(rendering, "atmospheric attenuation");
    if (!option || !isOn(*option)) {
        return fog;
    }
    fog.on = true;
    if (!isList(*option)) {
        return fog;
    }
    const std::pair<std::string_view, std::optional<float> Fog::*> ends[] = {
        {"hither", &Fog::hither}, {"yon", &Fog::yon}};
    for (const auto& [name, member] : ends) {
        if (const Option* end = find(option->value->list, name); end && end->value) {
            fog.*member = numberOf(*end->value, 0);
        }
    }
    return fog;
}

// A switch with sub-options, "name", "name = on" or "name = (on, ...)": on unless it says
// off; its sub-options, if any.
const std::vector<Option>* switchedOn(const std::vector<Option>& options, std::string_view name) {
    static const std::vector<Option> kNone;
    const Option* option = find(options, name);
    if (!option || !isOn(*option)) {
        return nullptr;
    }
    if (!isList(*option)) {
        return &kNone;
    }
    bool on = true;
    for (const Option& item : option->value->list) {
        on = item.name == "off" ? false : item.name == "on" ? true : on;
    }
    return on ? &option->value->list : nullptr;
}

std::optional<float> numberIn(const std::vector<Option>& items, std::string_view name) {
    if (const Option* item = find(items, name); item && item->value) {
        return numberOf(*item->value, 0);
    }
    return std::nullopt;
}

// The plane is set by the options or, when they set none, the floor of the faces' bounds.
Reflection reflectionOf(const std::vector<Option>& rendering,
                        const std::optional<std::array<std::array<float, 3>, 2>>& faceBox) {
    Reflection reflection;
    const std::vector<Option>* items = switchedOn(rendering, "simple reflection");
    if (!items || !faceBox) {
        return reflection;
    }
    reflection.on = true;
    const float floor = (*faceBox)[0][2];
    reflection.plane = {0, 0, 1, -floor};
    if (const Option* plane = find(*items, "plane")) {
        std::array<float, 4> given = reflection.plane;
        readTuple(*plane, given);
        const float length =
            std::sqrt(given[0] * given[0] + given[1] * given[1] + given[2] * given[2]);
        if (length > 0 && std::isfinite(length)) {
            reflection.plane = {given[0] / length, given[1] / length, given[2] / length,
                                given[3] / length};
        }
    }
    reflection.opacity = std::clamp(numberIn(*items, "opacity").value_or(0.5f), 0.0f, 1.0f);
    reflection.blurring = std::max(0.0f, numberIn(*items, "blurring").value_or(0));
    if (const Option* fading = find(*items, "fading")) {
        reflection.fading = isOn(*fading);
    }
    return reflection;
}

// The most texels a side of the shadow map and the most samples a point takes of it.
constexpr int kMostShadowResolution = 4096;
constexpr int kMostShadowSamples = 64;

ShadowMap shadowMapOf(const std::vector<Option>& rendering) {
    ShadowMap map;
    const std::vector<Option>* items = switchedOn(rendering, "shadow map");
    if (!items) {
        return map;
    }
    map.on = true;
    const auto count = [&](std::string_view name, int fallback, int most) {
        const float n = numberIn(*items, name).value_or(static_cast<float>(fallback));
        return static_cast<int>(std::clamp(n, 1.0f, static_cast<float>(most)));
    };
    map.resolution = std::max(16, count("resolution", map.resolution, kMostShadowResolution));
    map.samples = count("samples", map.samples, kMostShadowSamples);
    return map;
}

// The most layers depth peeling draws: each costs a pass over the see-through faces.
constexpr int kMostPeelLayers = 64;
// The layers of "no zsort" without a number of them.
constexpr int kDefaultPeelLayers = 4;

// "transparency = (depth peeling layers = N)" draws the see-through faces by depth peeling,
// N layers (rounded, 1 to kMostPeelLayers), as does "no zsort" (kDefaultPeelLayers); "zsort"
// sorts them, as without either; "transparency = off" draws none see-through.
int peelLayersOf(const std::vector<Option>& rendering) {
    const Option* transparency = find(rendering, "transparency");
    if (!transparency || !isOn(*transparency) || !isList(*transparency)) {
        return 0;
    }
    const std::vector<Option>& items = transparency->value->list;
    const Option* zsort = find(items, "zsort");
    if (zsort && isOn(*zsort)) {
        return 0;
    }
    if (const std::optional<float> layers = numberIn(items, "depth peeling layers")) {
        if (!std::isfinite(*layers)) {
            return *layers > 0 ? kMostPeelLayers : 1;
        }
        return static_cast<int>(
            std::lround(std::clamp(*layers, 1.0f, static_cast<float>(kMostPeelLayers))));
    }
    return zsort ? kDefaultPeelLayers : 0;
}

HiddenLine hiddenLineOf(const std::vector<Option>& rendering) {
    HiddenLine hidden;
    const Option* algorithm = find(rendering, "hidden surface removal algorithm");
    hidden.on = algorithm && isWord(*algorithm, "hidden line");
    if (const Option* options = find(rendering, "hidden line options");
        options && isList(*options)) {
        const std::pair<std::string_view, bool HiddenLine::*> switches[] = {
            {"render faces", &HiddenLine::renderFaces}, {"visibility", &HiddenLine::showHidden}};
        for (const auto& [name, member] : switches) {
            if (const Option* item = find(options->value->list, name)) {
                hidden.*member = isOn(*item);
            }
        }
    }
    return hidden;
}

Framing framingOf(const std::vector<Option>& rendering) {
    Framing framing;
    if (const Option* scale = find(rendering, "image scale")) {
        std::array<float, 2> given = framing.scale;
        readTuple(*scale, given);
        if (given[0] != 0 && given[1] != 0) {
            framing.scale = given;
        }
    }
    if (const Option* range = find(rendering, "screen range")) {
        std::array<float, 4> given = framing.range;
        readTuple(*range, given);
        for (float& side : given) {
            side = std::clamp(side, -1.0f, 1.0f);
        }
        if (given[0] < given[1] && given[2] < given[3]) {
            framing.range = given;
        }
    }
    return framing;
}

int samplesOf(const std::vector<Option>& driver) {
    const Option* antiAlias = find(driver, "anti-alias");
    if (!antiAlias || !isOn(*antiAlias)) {
        return 0;
    }
    if (antiAlias->value && antiAlias->value->kind == OptionValue::Kind::Number) {
        return static_cast<int>(
            std::clamp(numberOf(*antiAlias->value, 0), 0.0f, static_cast<float>(kMostSamples)));
    }
    return 4;
}

// The rendering option "anti-alias" on the whole (bare, or with "screen" or "shapes" on)
// multisamples faces as the driver's "anti-alias = 4" does.
int renderingSamplesOf(const std::vector<Option>& rendering) {
    const Option* antiAlias = find(rendering, "anti-alias");
    if (!antiAlias || !isOn(*antiAlias)) {
        return 0;
    }
    if (!isList(*antiAlias)) {
        return 4;
    }
    const bool screen = subSwitch(*antiAlias, "screen").value_or(false);
    const bool shapes = subSwitch(*antiAlias, "shapes").value_or(false);
    return screen || shapes ? 4 : 0;
}

} // namespace

PictureOptions PictureOptionsOf(HC_KEY segment) {
    const std::vector<Option> driver = ParseOptions(ShowDriverOptions(segment));
    PictureOptions picture;
    const auto number = [&](std::string_view name) -> std::optional<float> {
        const Option* option = find(driver, name);
        if (!option || !option->value || option->value->kind != OptionValue::Kind::Number) {
            return std::nullopt;
        }
        return numberOf(*option->value, 0);
    };
    const auto on = [&](std::string_view name) {
        const Option* option = find(driver, name);
        return option && isOn(*option);
    };
    picture.grayScale = on("force gray scale");
    picture.gamma = on("gamma correction");
    picture.border = on("border");
    if (const std::optional<float> colors = number("number of colors"); colors && *colors >= 1) {
        picture.colors = static_cast<int>(std::min(*colors, static_cast<float>(1 << 24)));
    }
    if (const std::optional<float> opacity = number("window opacity")) {
        picture.windowOpacity = std::clamp(*opacity, 0.0f, 1.0f);
    }
    if (const std::optional<float> scale = number("light scaling")) {
        picture.lightScale = std::max(0.0f, *scale);
    }
    const std::vector<Option> rendering = ParseOptions(ShowRenderingOptions(segment));
    if (const Option* quantization = find(rendering, "quantization")) {
        if (isWord(*quantization, "dither")) {
            picture.quantization = PictureOptions::Quantization::Dither;
        } else if (isWord(*quantization, "error diffusion")) {
            picture.quantization = PictureOptions::Quantization::ErrorDiffusion;
        }
    }
    if (const Option* subscreen = find(driver, "subscreen"); subscreen && isList(*subscreen)) {
        std::array<float, 4> rect{-1, 1, -1, 1};
        readTuple(*subscreen, rect);
        picture.subscreen = rect;
    }
    return picture;
}

Framing FramingOf(HC_KEY segment) {
    return framingOf(ParseOptions(ShowRenderingOptions(segment)));
}

DrawList CollectDrawList(HC_KEY segment, const ScreenProjection& screen, ListStorage* storage,
                         const KeptShells* earlier, KeptShells* made) {
    DrawList out;
    const std::vector<Option> rendering = ParseOptions(ShowRenderingOptions(segment));
    out.samples = std::max(samplesOf(ParseOptions(ShowDriverOptions(segment))),
                           renderingSamplesOf(rendering));
    out.shadow = shadowOf(rendering);
    out.fog = fogOf(rendering);
    if (const Option* localViewer = find(rendering, "local viewer")) {
        out.localViewer = isOn(*localViewer);
    }
    out.hiddenLine = hiddenLineOf(rendering);
    Style style;
    out.lightScale = PictureOptionsOf(segment).lightScale;
    style.hiddenLine = out.hiddenLine.on;
    out.shadowMap = shadowMapOf(rendering);
    out.peelLayers = peelLayersOf(rendering);
    Gather gather(screen, out, earlier, made);
    gather.Walk(segment, style);
    gather.Prepare();
    out.reflection = reflectionOf(rendering, out.faceBox);
    gather.Finish(storage);
    return out;
}

std::uint64_t TessellatedShells() {
    return g_tessellated.load(std::memory_order_relaxed);
}

} // namespace hoops::render::detail

namespace hoops::render {

std::uint64_t ShellsTessellated() {
    return detail::TessellatedShells();
}

void SetGatherThreads(int threads) {
    detail::g_gatherThreads.store(std::max(threads, 0));
}

} // namespace hoops::render
