// Walking the segments: each subsegment starts from its owner's style and applies what it sets.
#include "DrawList.h"

#include "ThreadPool.h"
#include "Vec3.h"

#include <hoops/HoopsSystem.h>
#include <hoops/OptionText.h>
#include <render/Triangles.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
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
    bool cornerLit = false;       // "gouraud": lit at the corners, the colours interpolated
    bool perspective = true;      // "perspective correction"
    bool blendPointColors = true; // "color interpolation": faces blend their points' colours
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

// The last option of a given name wins, so a later setting overrides an earlier one. The result
// points into the vector, which has to outlive it.
const Option* find(const std::vector<Option>& options, std::string_view name) {
    const Option* found = nullptr;
    for (const Option& option : options) {
        if (option.name == name) {
            found = &option;
        }
    }
    return found;
}

// Only the option's own text is lowered, and only its ASCII letters, so word must be passed in
// lower case. An option with no value, or with a number or a list, matches no word.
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
    // std::from_chars takes a minus sign but no plus, so "+2" would fail without this.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Only the start of the text has to be a number: "2px" gives 2. Text with no number at its
    // start, or one outside the range of float, gives the fallback.
    if (std::from_chars(text.data(), text.data() + text.size(), f).ec != std::errc()) {
        return fallback;
    }
    return f;
}

template <std::size_t N> void readTuple(const Option& option, std::array<float, N>& out) {
    // A list of the wrong length changes nothing: three numbers for a plane leave all four of its
    // old values. In a list of the right length, an element without a readable number keeps its
    // old value.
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

// "color interpolation": on (the default), the faces of a shell whose points carry colours
// blend them; off, they take the faces' colour. "faces = ..." says the same; edges keep the edge
// colour, and markers and isolines have no colours at points to blend.
void applyColorInterpolation(const Option& option, Style& style) {
    if (!isList(option)) {
        style.blendPointColors = isOn(option);
    } else if (const std::optional<bool> faces = subSwitch(option, "faces")) {
        style.blendPointColors = *faces;
    }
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
    if (const Option* interpolation = find(options, "color interpolation")) {
        applyColorInterpolation(*interpolation, style);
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

using Box = std::array<std::array<float, 3>, 2>; // min, then max

// A shell's large temporaries come straight from the system and go back to it when freed: heap
// memory freed on a worker thread stays in that thread's arena, where the GL buffers made next
// on the calling thread cannot use it, and so sits beside them in the process's peak.
template <class T> struct SystemPages {
    using value_type = T;
    // Smaller ones are the heap's.
    static constexpr std::size_t kLeast = std::size_t{1} << 20;

    SystemPages() = default;
    template <class U> explicit(false) SystemPages(const SystemPages<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLeast) {
            return std::allocator<T>().allocate(n);
        }
        void* pages =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(pages);
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLeast) {
            std::allocator<T>().deallocate(p, n);
            return;
        }
        munmap(p, bytes);
    }
    template <class U> bool operator==(const SystemPages<U>&) const { return true; }
};

template <class T> using Temporary = std::vector<T, SystemPages<T>>;

// The box round points in the order they are added, as the first sets it and each later one
// widens it.
class BoxOf {
public:
    void Add(const HC_POINT& p) {
        const std::array<float, 3> at{p.x, p.y, p.z};
        if (!m_box) {
            m_box = Box{at, at};
            return;
        }
        for (std::size_t axis = 0; axis < 3; ++axis) {
            (*m_box)[0][axis] = std::min((*m_box)[0][axis], at[axis]);
            (*m_box)[1][axis] = std::max((*m_box)[1][axis], at[axis]);
        }
    }
    const std::optional<Box>& Get() const { return m_box; }

private:
    std::optional<Box> m_box;
};

// A set of a shell's points, a bit each, that once settled also tells how many members come
// before a point: where the point's vertex is among those of the members.
class PointSet {
public:
    PointSet() = default;
    explicit PointSet(std::size_t points) : m_bits((points + 63) / 64, 0) {}

    void Add(std::size_t p) { m_bits[p / 64] |= bitOf(p); }
    void Remove(std::size_t p) { m_bits[p / 64] &= ~bitOf(p); }
    bool Has(std::size_t p) const { return (m_bits[p / 64] & bitOf(p)) != 0; }

    // After the last Add or Remove: the members before each word of bits, for Before.
    void Settle() {
        m_before.resize(m_bits.size());
        std::uint32_t members = 0;
        for (std::size_t word = 0; word < m_bits.size(); ++word) {
            m_before[word] = members;
            members += static_cast<std::uint32_t>(std::popcount(m_bits[word]));
        }
        m_count = members;
    }
    std::uint32_t Before(std::size_t p) const {
        return m_before[p / 64] +
               static_cast<std::uint32_t>(std::popcount(m_bits[p / 64] & (bitOf(p) - 1)));
    }
    std::size_t Count() const { return m_count; }

    template <class Visit> void EachMember(Visit visit) const {
        for (std::size_t word = 0; word < m_bits.size(); ++word) {
            for (std::uint64_t bits = m_bits[word]; bits != 0; bits &= bits - 1) {
                visit(64 * word + static_cast<std::size_t>(std::countr_zero(bits)));
            }
        }
    }

private:
    static std::uint64_t bitOf(std::size_t p) { return std::uint64_t{1} << (p % 64); }

    Temporary<std::uint64_t> m_bits;
    Temporary<std::uint32_t> m_before;
    std::size_t m_count = 0;
};

// What counting a shell finds: how much it adds to each array, its ranges from its own starts,
// and each decision the counts depend on, which writing it then takes as it stands.
struct ShellPlan {
    Counts counts;
    std::vector<Range> faceRanges, blendedRanges, lineRanges, pointRanges;
    // Smooth shading: the points whose faces share one vertex there (a point of faces that
    // meet at no crease); every other corner has a vertex of its own, `ownCorners` of them.
    PointSet shared;
    std::size_t ownCorners = 0;
    // A bit a face: split as a fan. The other faces' triangles (in their corner numbers) and
    // the corners their tessellation mixed, face after face, and how many of each a face has.
    Temporary<bool> fans;
    std::vector<std::uint32_t> tessellated;
    std::vector<MixedCorner> mixed;
    Temporary<std::array<std::uint32_t, 2>> perFace;
};

// The normals (as faceNormal makes them) of the faces at each creased point, in face order:
// the faces at a point whose corners have vertices of their own. Made only while a shell is
// written, for its creased points alone.
class CreaseNormals {
public:
    CreaseNormals(std::span<const HC_POINT> points, const Faces& faces, const PointSet& shared)
        : m_creased(points.size()) {
        faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            eachCorner(loops, [&](std::size_t p) {
                if (!shared.Has(p)) {
                    m_creased.Add(p);
                }
            });
        });
        m_creased.Settle();
        m_start.assign(m_creased.Count() + 1, 0);
        faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            eachCorner(loops, [&](std::size_t p) {
                if (!shared.Has(p)) {
                    ++m_start[m_creased.Before(p) + 1];
                }
            });
        });
        for (std::size_t i = 1; i < m_start.size(); ++i) {
            m_start[i] += m_start[i - 1];
        }
        m_normals.resize(m_start.back());
        Temporary<std::uint32_t> next(m_start.begin(), m_start.end() - 1);
        faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            const Vec normal = faceNormal(points, loops.front());
            eachCorner(loops, [&](std::size_t p) {
                if (!shared.Has(p)) {
                    m_normals[next[m_creased.Before(p)]++] = normal;
                }
            });
        });
    }

    std::span<const Vec> at(std::size_t p) const {
        const std::uint32_t i = m_creased.Before(p);
        return {m_normals.data() + m_start[i], m_start[i + 1] - m_start[i]};
    }

private:
    PointSet m_creased;
    Temporary<std::uint32_t> m_start;
    Temporary<Vec> m_normals;
};

// The arrays a gather writes into.
using Arrays = ListStorage::Arrays;

// A shell's faces and edges in two steps: counted (Count), then written at their place in the
// arrays (Write), so that the arrays can be made first at their final size and nothing is
// held twice. What the counting decides, the plan keeps; the writing follows it.
class ShellBuilder {
public:
    ShellBuilder(const GeometryView& shell, const Style& style)
        : m_points(shell.points), m_faces{shell.faces},
          m_pointColors(style.blendPointColors ? shell.pointColors : std::span<const PointColor>{}),
          m_style(style) {}

    ShellPlan Count(FaceTriangulator& triangulator) const {
        ShellPlan plan;
        if (m_style.showFaces) {
            countFaces(triangulator, plan);
        }
        if (m_style.showEdges || m_style.hiddenLine) {
            countEdges(plan);
        }
        return plan;
    }

    // The box round the face vertices written, none without.
    std::optional<Box> Write(const ShellPlan& plan, const Arrays& arrays, const Counts& at) const {
        BoxOf box;
        if (plan.counts.faceVertices > 0 || plan.counts.faceIndices > 0) {
            FaceWriter writer{arrays.faceVertices + at.faceVertices,
                              static_cast<std::uint32_t>(at.faceVertices),
                              arrays.faceIndices + at.faceIndices, box};
            if (m_style.smoothShading) {
                writeSmooth(plan, writer);
            } else {
                writeFlat(plan, writer);
            }
        }
        if (plan.counts.lineIndices > 0) {
            writeEdges(arrays, at);
        }
        return box.Get();
    }

private:
    std::span<const HC_POINT> m_points;
    Faces m_faces;
    std::span<const PointColor> m_pointColors; // blended across the faces; none: face colour
    const Style& m_style;

    // Where the shell's face vertices and indices go, and how far they have got.
    struct FaceWriter {
        FaceWriter(FaceVertex* first, std::uint32_t number, std::uint32_t* index, BoxOf& round)
            : vertices(first), base(number), indices(index), box(round) {}

        FaceVertex* vertices;               // the shell's first
        std::uint32_t base;                 // the number of its first in the whole list
        std::uint32_t* indices;             // the next index
        BoxOf& box;                         // round the vertices, in their order
        std::uint32_t made = 0;             // vertices written
        std::vector<std::uint32_t> corners; // the face's vertices, by its corner numbers
        std::size_t nextTessellated = 0;    // the plan's tessellated faces used so far
        std::size_t nextTriangle = 0;
        std::size_t nextMixed = 0;
    };

    using Levels = std::array<float, 3>;

    // The faces' opacity: their colour's, unless transparency is off.
    float alpha() const {
        if (m_style.seeThrough == SeeThrough::Off) {
            return 1;
        }
        return 1 - std::clamp(m_style.face.transmission, 0.0f, 1.0f);
    }

    // The colour of the faces at point p: the point's own where they blend the points'.
    Levels colorAt(std::size_t p) const {
        if (!m_pointColors.empty()) {
            const PointColor& c = m_pointColors[p];
            return {c.r, c.g, c.b};
        }
        return {m_style.face.r, m_style.face.g, m_style.face.b};
    }

    std::uint32_t vertex(FaceWriter& w, const HC_POINT& p, const Vec& normal,
                         const Levels& c) const {
        const Vec n = normalised(normal);
        w.vertices[w.made] =
            FaceVertex{{p.x, p.y, p.z}, {n[0], n[1], n[2]}, {c[0], c[1], c[2], alpha()}};
        w.box.Add(p);
        return w.made++;
    }

    // Room for a face's vertices and triangles, as Count decides and Write follows: a vertex a
    // corner (flat) or a corner at a crease (smooth, beside one a shared point), and the
    // triangles of a fan or of the tessellator, whose made corners get a vertex each.
    void countFaces(FaceTriangulator& triangulator, ShellPlan& plan) const {
        if (m_style.smoothShading) {
            plan.shared = sharedPoints();
        }
        std::size_t vertices = plan.shared.Count();
        std::size_t indices = 0;
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            eachCorner(loops, [&](std::size_t p) {
                if (!m_style.smoothShading || !plan.shared.Has(p)) {
                    ++plan.ownCorners;
                }
            });
            const std::size_t outer = loops.front().count;
            const bool fans = !m_style.concave || FaceTriangulator::Fans(m_points, loops);
            if (m_style.concave) {
                plan.fans.push_back(fans);
            }
            if (fans) {
                indices += 3 * (std::max<std::size_t>(outer, 2) - 2);
                return;
            }
            const std::size_t triangles = plan.tessellated.size();
            const std::size_t mixed = plan.mixed.size();
            triangulator.Triangulate(m_points, loops, plan.tessellated, plan.mixed);
            plan.perFace.push_back({static_cast<std::uint32_t>(plan.tessellated.size() - triangles),
                                    static_cast<std::uint32_t>(plan.mixed.size() - mixed)});
            indices += plan.tessellated.size() - triangles;
            vertices += plan.mixed.size() - mixed;
        });
        vertices += plan.ownCorners;
        plan.counts.faceVertices = vertices;
        plan.counts.faceIndices = indices;
        const bool seeThrough = alpha() < 1;
        addRange(seeThrough && m_style.seeThrough == SeeThrough::Blended ? plan.blendedRanges
                                                                         : plan.faceRanges,
                 Range{.first = 0,
                       .count = static_cast<std::uint32_t>(indices),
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

    // The points of faces that meet at no crease there: each point's normal is the
    // area-weighted mean of its faces', and a face at a sharper angle to it than the crease
    // angle makes a crease. The sums are held only while counting.
    PointSet sharedPoints() const {
        PointSet shared(m_points.size());
        Temporary<Vec> mean(m_points.size(), Vec{0, 0, 0});
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            const Vec normal = faceNormal(m_points, loops.front());
            eachCorner(loops, [&](std::size_t p) {
                mean[p] = add(mean[p], normal);
                shared.Add(p);
            });
        });
        for (Vec& m : mean) {
            m = normalised(m);
        }
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            const Vec own = normalised(faceNormal(m_points, loops.front()));
            eachCorner(loops, [&](std::size_t p) {
                if (dot(own, mean[p]) < kCreaseCosine) {
                    shared.Remove(p);
                }
            });
        });
        shared.Settle();
        return shared;
    }

    // The triangles of the face whose corners' vertices `w.corners` holds, loop after loop,
    // as the plan split it; a point its tessellation made gets a vertex whose normal mixes
    // its corners'.
    void triangles(const ShellPlan& plan, FaceWriter& w, std::size_t face,
                   std::span<const FaceLoop> loops) const {
        if (!m_style.concave || plan.fans[face]) {
            // Under "no concave polygons" a face is taken to be convex: a fan from its first
            // corner, its holes ignored, as a display that trusts the promise draws it.
            for (std::size_t i = 1; i + 1 < loops.front().count; ++i) {
                for (std::size_t corner : {std::size_t{0}, i, i + 1}) {
                    *w.indices++ = w.base + w.corners[corner];
                }
            }
            return;
        }
        const auto [triangleCount, mixedCount] = plan.perFace[w.nextTessellated++];
        for (std::size_t k = 0; k < mixedCount; ++k) {
            const MixedCorner& corner = plan.mixed[w.nextMixed++];
            Vec normal{0, 0, 0};
            Levels color{0, 0, 0};
            for (std::size_t i = 0; i < corner.from.size(); ++i) {
                if (corner.weight[i] > 0) {
                    const FaceVertex& from = w.vertices[w.corners[corner.from[i]]];
                    const float* n = from.normal;
                    normal = add(normal, {corner.weight[i] * n[0], corner.weight[i] * n[1],
                                          corner.weight[i] * n[2]});
                    for (std::size_t c = 0; c < color.size(); ++c) {
                        color[c] += corner.weight[i] * from.color[c];
                    }
                }
            }
            // Without colours at points every corner has the face colour, which stays exact.
            w.corners.push_back(
                vertex(w, corner.point, normal, m_pointColors.empty() ? colorAt(0) : color));
        }
        for (std::size_t k = 0; k < triangleCount; ++k) {
            *w.indices++ = w.base + w.corners[plan.tessellated[w.nextTriangle++]];
        }
    }

    void writeFlat(const ShellPlan& plan, FaceWriter& w) const {
        m_faces.each([&](std::size_t face, std::span<const FaceLoop> loops) {
            const Vec normal = faceNormal(m_points, loops.front());
            w.corners.clear();
            eachCorner(loops, [&](std::size_t p) {
                w.corners.push_back(vertex(w, m_points[p], normal, colorAt(p)));
            });
            triangles(plan, w, face, loops);
        });
    }

    // The shared points' vertices first, in point order, their normals summed in place (the
    // faces' in face order) and then made unit; then each face's corners at creases, which
    // take the mean of the faces near their own face, and its tessellation's points.
    void writeSmooth(const ShellPlan& plan, FaceWriter& w) const {
        const float opacity = alpha();
        plan.shared.EachMember([&](std::size_t p) {
            const HC_POINT& at = m_points[p];
            const Levels c = colorAt(p);
            w.vertices[w.made++] =
                FaceVertex{{at.x, at.y, at.z}, {0, 0, 0}, {c[0], c[1], c[2], opacity}};
            w.box.Add(at);
        });
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            const Vec normal = faceNormal(m_points, loops.front());
            eachCorner(loops, [&](std::size_t p) {
                if (plan.shared.Has(p)) {
                    float* sum = w.vertices[plan.shared.Before(p)].normal;
                    for (std::size_t axis = 0; axis < 3; ++axis) {
                        sum[axis] = sum[axis] + normal[axis];
                    }
                }
            });
        });
        for (std::uint32_t v = 0; v < w.made; ++v) {
            float* n = w.vertices[v].normal;
            const Vec u = normalised({n[0], n[1], n[2]});
            std::copy(u.begin(), u.end(), n);
        }
        const std::optional<CreaseNormals> creases =
            plan.ownCorners > 0
                ? std::optional<CreaseNormals>(std::in_place, m_points, m_faces, plan.shared)
                : std::nullopt;
        m_faces.each([&](std::size_t face, std::span<const FaceLoop> loops) {
            // The face's own direction, where a corner of it lies at a crease.
            const Vec own = creases ? normalised(faceNormal(m_points, loops.front())) : Vec{};
            w.corners.clear();
            eachCorner(loops, [&](std::size_t p) {
                if (plan.shared.Has(p)) {
                    w.corners.push_back(plan.shared.Before(p));
                    return;
                }
                Vec sum{0, 0, 0};
                for (const Vec& other : creases->at(p)) {
                    if (dot(normalised(other), own) >= kCreaseCosine) {
                        sum = add(sum, other);
                    }
                }
                w.corners.push_back(vertex(w, m_points[p], sum, colorAt(p)));
            });
            triangles(plan, w, face, loops);
        });
    }

    // Each boundary of each face once, however many faces share it (pairs of point numbers,
    // sorted), and each of their corners once, in order.
    struct Edges {
        Temporary<std::pair<int, int>> pairs;
        Temporary<int> corners;
    };

    Edges edges() const {
        Edges out;
        m_faces.each([&](std::size_t, std::span<const FaceLoop> loops) {
            for (const FaceLoop& loop : loops) {
                for (std::size_t i = 0; i < loop.count; ++i) {
                    const int a = loop.corners[i];
                    const int b = loop.corners[(i + 1) % loop.count];
                    if (a != b) {
                        out.pairs.emplace_back(std::min(a, b), std::max(a, b));
                    }
                }
            }
        });
        std::sort(out.pairs.begin(), out.pairs.end());
        out.pairs.erase(std::unique(out.pairs.begin(), out.pairs.end()), out.pairs.end());
        out.corners.reserve(2 * out.pairs.size());
        for (const auto& [a, b] : out.pairs) {
            out.corners.push_back(a);
            out.corners.push_back(b);
        }
        std::sort(out.corners.begin(), out.corners.end());
        out.corners.erase(std::unique(out.corners.begin(), out.corners.end()), out.corners.end());
        return out;
    }

    float edgeWidth() const { return std::max(m_style.weight, 1.0f); }

    // The edges as lines of the edge colour with the line weight; wide ones, as polylines, with
    // a round dot at each corner to join them. Found again when written: the sort is cheaper
    // than holding them.
    void countEdges(ShellPlan& plan) const {
        const Edges found = edges();
        plan.counts.lineVertices = found.corners.size();
        plan.counts.lineIndices = 2 * found.pairs.size();
        addRange(plan.lineRanges,
                 strokeRange(m_style, 0, static_cast<std::uint32_t>(plan.counts.lineIndices),
                             edgeWidth()));
        if (edgeWidth() >= 2) {
            plan.counts.pointVertices = found.corners.size();
            addRange(plan.pointRanges,
                     strokeRange(m_style, 0, static_cast<std::uint32_t>(found.corners.size()),
                                 edgeWidth()));
        }
    }

    void writeEdges(const Arrays& arrays, const Counts& at) const {
        const Edges found = edges();
        ColoredVertex* vertices = arrays.lineVertices + at.lineVertices;
        for (std::size_t k = 0; k < found.corners.size(); ++k) {
            vertices[k] =
                colored(m_points[static_cast<std::size_t>(found.corners[k])], m_style.edge);
        }
        const auto base = static_cast<std::uint32_t>(at.lineVertices);
        const auto vertexOf = [&](int p) {
            return base + static_cast<std::uint32_t>(
                              std::lower_bound(found.corners.begin(), found.corners.end(), p) -
                              found.corners.begin());
        };
        std::uint32_t* indices = arrays.lineIndices + at.lineIndices;
        for (const auto& [a, b] : found.pairs) {
            *indices++ = vertexOf(a);
            *indices++ = vertexOf(b);
        }
        if (edgeWidth() >= 2) {
            std::copy(vertices, vertices + found.corners.size(),
                      arrays.pointVertices + at.pointVertices);
        }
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

// A shell counted on its own, its ranges from its own first vertex and index, and then
// written at its place.
struct ShellPart {
    const KeptShell* kept = nullptr; // where an earlier gather left it, if it is the same
    ShellPlan plan;                  // freed once written
    Counts counts;
    std::optional<Box> faceBox;
};

// Below this many points and face list numbers a scene is gathered on the calling thread
// alone: the threads would cost more than they save.
constexpr std::size_t kParallelWork = std::size_t{1} << 17;

std::atomic<int> g_gatherThreads{0};
std::atomic<std::uint64_t> g_tessellated{0};

// Shells of fewer points and face list numbers are tessellated again rather than noted.
constexpr std::size_t kKeptShellWork = 256;

// The gather: the walk over the segments (on the calling thread; it reads the styles), then
// the shells counted each on its own (their faces split, their creases found), the arrays
// made at their final size, and everything written into them at its place in the walk's
// order, both steps in chunks of about equal work on the thread pool for a large scene. A
// shell is held only as its plan between the two: its vertices are written once, where they
// stay. The list is the same, element for element, whatever the number of threads.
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

    // The shells counted, the ranges in order and the large shells noted: all but the arrays
    // and the faces' box.
    void Prepare() {
        m_chunks = ChunksFor(m_work);
        Count();
        for (const Item& item : m_items) {
            m_total += CountsOfItem(item);
        }
        AddRanges();
    }

    // Whether the list has face vertices.
    bool HasFaces() const { return m_total.faceVertices > 0; }

    // The arrays, from the storage where it takes them, else the list's own, written; the
    // faces' box round what was written, also in the notes for the next gather.
    void Finish(ListStorage* storage) {
        Write(Allocate(m_total, storage));
        for (const ShellPart& part : m_parts) {
            if (part.faceBox) {
                Extend(part.faceBox);
            }
        }
        m_out.faceBox = m_faceBox;
        if (m_made) {
            for (const Item& item : m_items) {
                const auto noted = m_made->shells.find(item.key);
                if (item.type == Entity::Type::Shell && noted != m_made->shells.end()) {
                    noted->second.faceBox = m_parts[item.shell].faceBox;
                }
            }
        }
    }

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
    std::optional<Box> m_faceBox;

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

    void Count() {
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
                    part.plan =
                        ShellBuilder(shells[i]->geometry, *shells[i]->style).Count(triangulator);
                    g_tessellated.fetch_add(1, std::memory_order_relaxed);
                    part.counts = part.plan.counts;
                }
            });
    }

    const KeptShell* Kept(const Item& shell) const {
        if (!m_earlier) {
            return nullptr;
        }
        const auto it = m_earlier->shells.find(shell.key);
        return it != m_earlier->shells.end() && it->second.style == shell.style->revision &&
                       it->second.geometry == shell.geometry.revision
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

    void Extend(const std::optional<Box>& box) {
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
                ShellPart& part = m_parts[item.shell];
                const auto& ranges = part.kept ? RangesOf(*part.kept) : RangesOf(part.plan);
                shifted(m_out.faceRanges, *ranges[0], at.faceIndices);
                shifted(m_out.blendedRanges, *ranges[1], at.faceIndices);
                shifted(m_out.lineRanges, *ranges[2], at.lineIndices);
                shifted(m_out.pointRanges, *ranges[3], at.pointVertices);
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

    // A shell's face, see-through, line and point ranges.
    template <class Shell>
    static std::array<const std::vector<Range>*, 4> RangesOf(const Shell& shell) {
        return {&shell.faceRanges, &shell.blendedRanges, &shell.lineRanges, &shell.pointRanges};
    }

    // Large shells are noted for the next gather (their box once they are written); small
    // ones are as quickly made again.
    void Note(const Item& item, const ShellPart& part, const Counts& at,
              const std::array<const std::vector<Range>*, 4>& ranges) {
        if (!m_made || item.geometry.points.size() + item.geometry.faces.size() < kKeptShellWork) {
            return;
        }
        KeptShell noted;
        noted.faceRanges = *ranges[0];
        noted.blendedRanges = *ranges[1];
        noted.lineRanges = *ranges[2];
        noted.pointRanges = *ranges[3];
        noted.style = item.style->revision;
        noted.geometry = item.geometry.revision;
        noted.first = {at.faceVertices, at.faceIndices, at.lineVertices, at.lineIndices,
                       at.pointVertices};
        noted.count = {part.counts.faceVertices, part.counts.faceIndices, part.counts.lineVertices,
                       part.counts.lineIndices, part.counts.pointVertices};
        m_made->shells[item.key] = std::move(noted);
    }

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

    // Shells are written by their plans, which are freed then.
    void WriteItem(const Arrays& arrays, const Item& item, const Counts& at) {
        const Style& style = *item.style;
        const std::span<const HC_POINT> points = item.geometry.points;
        switch (item.type) {
        case Entity::Type::Shell: {
            ShellPart& part = m_parts[item.shell];
            if (part.kept) {
                WriteKept(arrays, *part.kept, at);
                break;
            }
            part.faceBox = ShellBuilder(item.geometry, style).Write(part.plan, arrays, at);
            part.plan = ShellPlan{};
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

// A missing or switched-off option gives the default shadow, which is off. The plain form turns it
// on with default settings, and a list turns it on and then overrides the settings it names.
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
        // The list has already switched the shadow on, so a bare "off" among its items is needed
        // to switch it off again. If both words appear, the later one wins.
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
        // Negative blurring becomes 0, and so does a value that is no number. Opacity below
        // differs: an unreadable value keeps the default 0.6, and a readable one is held between 0
        // and 1.
        shadow.blurring = std::max(0.0f, numberOf(*blurring->value, 0));
    }
    if (const Option* opacity = find(items, "opacity"); opacity && opacity->value) {
        shadow.opacity = std::clamp(numberOf(*opacity->value, shadow.opacity), 0.0f, 1.0f);
    }
    if (const Option* color = find(items, "color"); color && color->value) {
        // A colour that NamedColor() gives no result for leaves the default grey in place.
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

// On where there are faces to mirror; the plane is placeReflection's, once the faces' bounds
// are known.
Reflection reflectionOf(const std::vector<Option>& rendering, bool faces) {
    Reflection reflection;
    const std::vector<Option>* items = switchedOn(rendering, "simple reflection");
    if (!items || !faces) {
        return reflection;
    }
    reflection.on = true;
    reflection.opacity = std::clamp(numberIn(*items, "opacity").value_or(0.5f), 0.0f, 1.0f);
    reflection.blurring = std::max(0.0f, numberIn(*items, "blurring").value_or(0));
    if (const Option* fading = find(*items, "fading")) {
        reflection.fading = isOn(*fading);
    }
    return reflection;
}

// The plane is set by the options or, when they set none, the floor of the faces' bounds.
void placeReflection(const std::vector<Option>& rendering, const std::optional<Box>& faceBox,
                     Reflection& reflection) {
    const std::vector<Option>* items = switchedOn(rendering, "simple reflection");
    if (!reflection.on || !items || !faceBox) {
        return;
    }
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
    out.reflection = reflectionOf(rendering, gather.HasFaces()); // the storage asks
    gather.Finish(storage);
    placeReflection(rendering, out.faceBox, out.reflection);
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
