// Walking the segments: each subsegment starts from its owner's style and applies what it sets.
#include "DrawList.h"

#include "Vec3.h"

#include <hoops/HoopsSystem.h>
#include <hoops/OptionText.h>
#include <render/Triangles.h>

#include <algorithm>
#include <charconv>
#include <cmath>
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
    const std::vector<int>& list;
    template <class Visit> void each(Visit visit) const { EachFace(list, visit); }
};

// Newell's normal of the face's outer loop: right-handed about the order of its points, its
// length twice the area.
Vec faceNormal(const std::vector<HC_POINT>& points, const FaceLoop& outer) {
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
// faces[start[p]] up to faces[start[p + 1]], in face order.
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
        std::vector<std::size_t> next(m_start.begin(), m_start.end() - 1);
        faces.each([&](std::size_t face, std::span<const FaceLoop> loops) {
            eachCorner(loops, [&](std::size_t p) { m_faces[next[p]++] = face; });
        });
    }

    std::span<const std::size_t> at(std::size_t point) const {
        return {m_faces.data() + m_start[point], m_start[point + 1] - m_start[point]};
    }

private:
    std::vector<std::size_t> m_start;
    std::vector<std::size_t> m_faces;
};

class ShellBuilder {
public:
    ShellBuilder(const Geometry& shell, const Style& style, FaceTriangulator& triangulator,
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
    const std::vector<HC_POINT>& m_points;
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
        const float width = std::max(m_style.weight, 1.0f);
        const auto first = static_cast<std::uint32_t>(m_out.lineVertices.size());
        for (const auto& [a, b] : edges) {
            m_out.lineVertices.push_back(
                colored(m_points[static_cast<std::size_t>(a)], m_style.edge));
            m_out.lineVertices.push_back(
                colored(m_points[static_cast<std::size_t>(b)], m_style.edge));
        }
        addRange(m_out.lineRanges,
                 strokeRange(m_style, first,
                             static_cast<std::uint32_t>(m_out.lineVertices.size()) - first, width));
        if (width < 2) {
            return;
        }
        // As for polylines: a round dot at each corner joins wide edges.
        std::vector<int> corners;
        corners.reserve(2 * edges.size());
        for (const auto& [a, b] : edges) {
            corners.push_back(a);
            corners.push_back(b);
        }
        std::sort(corners.begin(), corners.end());
        corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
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

void addPolyline(const Geometry& line, const Style& style, DrawList& out) {
    const float width = std::max(style.weight, 1.0f);
    const auto first = static_cast<std::uint32_t>(out.lineVertices.size());
    for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
        out.lineVertices.push_back(colored(line.points[i], style.line));
        out.lineVertices.push_back(colored(line.points[i + 1], style.line));
    }
    addRange(out.lineRanges,
             strokeRange(style, first, static_cast<std::uint32_t>(out.lineVertices.size()) - first,
                         width));
    // Wide lines have no joins: a round dot at each point rounds the corners and the ends.
    if (width < 2) {
        return;
    }
    const auto corners = static_cast<std::uint32_t>(out.pointVertices.size());
    for (const HC_POINT& p : line.points) {
        out.pointVertices.push_back(colored(p, style.line));
    }
    addRange(out.pointRanges,
             strokeRange(style, corners, static_cast<std::uint32_t>(line.points.size()), width));
}

void addMarker(const Geometry& marker, const Style& style, DrawList& out) {
    const auto first = static_cast<std::uint32_t>(out.pointVertices.size());
    out.pointVertices.push_back(colored(marker.points.front(), style.marker));
    addRange(out.pointRanges, strokeRange(style, first, 1, kMarkerSize));
}

// The larger side, in pixels, of the rectangle on screen round the points (at least `least`);
// infinite when a point lies at or behind the eye, as its size on screen has no bound.
float screenExtent(const std::vector<HC_POINT>& points, const ScreenProjection& screen,
                   float least) {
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

bool culledBySize(const Geometry& geometry, const Style& style, const ScreenProjection& screen,
                  float least) {
    if (!style.cullsBySize()) {
        return false;
    }
    const float extent = screenExtent(geometry.points, screen, least);
    return extent < style.minExtent || extent > style.maxExtent;
}

struct Collector {
    const ScreenProjection& screen;
    FaceTriangulator triangulator;
    DrawList& out;

    // Recursion follows the nesting of segments, which the graphics system keeps shallow.
    void collect(HC_KEY segment, const Style& inherited) {
        const Style style = styleOf(segment, inherited);
        for (const Entity& entity : ShowContents(segment)) {
            switch (entity.type) {
            case Entity::Type::Segment:
                collect(entity.key, style);
                break;
            case Entity::Type::Shell:
                if (style.showFaces || style.showEdges || style.hiddenLine) {
                    const Geometry shell = ShowGeometry(entity.key);
                    if (!culledBySize(shell, style, screen, 0)) {
                        ShellBuilder(shell, style, triangulator, out).build();
                    }
                }
                break;
            case Entity::Type::Polyline:
                if (style.showLines) {
                    const Geometry line = ShowGeometry(entity.key);
                    if (!culledBySize(line, style, screen, style.weight)) {
                        addPolyline(line, style, out);
                    }
                }
                break;
            case Entity::Type::Marker:
                if (style.showMarkers) {
                    const Geometry marker = ShowGeometry(entity.key);
                    if (!culledBySize(marker, style, screen, kMarkerSize)) {
                        addMarker(marker, style, out);
                    }
                }
                break;
            }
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
                        const std::vector<FaceVertex>& faces) {
    Reflection reflection;
    const std::vector<Option>* items = switchedOn(rendering, "simple reflection");
    if (!items || faces.empty()) {
        return reflection;
    }
    reflection.on = true;
    float floor = faces.front().position[2];
    for (const FaceVertex& v : faces) {
        floor = std::min(floor, v.position[2]);
    }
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

DrawList CollectDrawList(HC_KEY segment, const ScreenProjection& screen) {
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
    Collector{screen, FaceTriangulator{}, out}.collect(segment, style);
    out.reflection = reflectionOf(rendering, out.faceVertices);
    out.shadowMap = shadowMapOf(rendering);
    out.peelLayers = peelLayersOf(rendering);
    return out;
}

} // namespace hoops::render::detail
