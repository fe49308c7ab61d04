// A checked model into segments: names made valid and unique, one segment per node.
#include <modelio/Model.h>

#include "Importers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace modelio {

namespace {

// The longest segment name made from a node's name, in bytes.
constexpr std::size_t kMaxNameLength = 200;

// A name that can name a segment: no '/' (which separates segment names), no control
// characters, not empty and not ".".
std::string ValidName(const std::string& name) {
    std::size_t length = std::min(name.size(), kMaxNameLength);
    // Cut between characters, not inside one's UTF-8 bytes.
    while (length < name.size() && length > 0 &&
           (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::string out;
    for (char c : name.substr(0, length)) {
        const auto byte = static_cast<unsigned char>(c);
        out += c == '/' || byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    if (out.empty()) {
        return "unnamed";
    }
    if (out == ".") {
        return "_"; // names the open segment
    }
    return out;
}

// The name, or the first of "name 2", "name 3", ... that `taken` does not hold; taken then
// holds it too.
std::string UniqueName(const std::string& name, std::set<std::string>& taken) {
    std::string candidate = name;
    for (int n = 2; taken.count(candidate) != 0; ++n) {
        candidate = name + " " + std::to_string(n);
    }
    taken.insert(candidate);
    return candidate;
}

std::string ColorText(const char* kind, const hoops::Rgb& c) {
    const auto level = [](float f) {
        const double clamped = std::isfinite(f) ? std::fmin(1.0, std::fmax(0.0, f)) : 0.0;
        return std::to_string(clamped);
    };
    return std::string(kind) + " = (r = " + level(c.r) + ", g = " + level(c.g) +
           ", b = " + level(c.b) + ")";
}

// The names the owner's subsegments have now.
std::set<std::string> SubsegmentNames(HC_KEY owner) {
    std::set<std::string> names;
    for (const hoops::Entity& entity : hoops::ShowContents(owner)) {
        if (entity.type == hoops::Entity::Type::Segment) {
            names.insert(entity.name);
        }
    }
    return names;
}

// Opens the new segment with HC_Open_Segment in the open one (recursion follows the nesting,
// which CheckModel bounds).
HC_KEY InsertNode(const Node& node, const std::string& name) {
    const HC_KEY key = HC_Open_Segment(name.c_str());
    if (key < 0) {
        throw std::runtime_error("cannot make the segment \"" + name + "\"");
    }
    if (node.color) {
        HC_Set_Color(ColorText("faces", *node.color).c_str());
    }
    if (node.lineColor) {
        HC_Set_Color(ColorText("lines", *node.lineColor).c_str());
    }
    if (node.edgesAsLines) {
        // The feature edges are the lines; the triangles' edges are no feature of the part.
        HC_Set_Visibility("edges = off");
    }
    for (const Mesh& mesh : node.meshes) {
        HC_Insert_Shell(static_cast<int>(mesh.points.size()), mesh.points.data(),
                        static_cast<int>(mesh.faces.size()), mesh.faces.data());
    }
    for (const std::vector<HC_POINT>& line : node.lines) {
        HC_Insert_Polyline(static_cast<int>(line.size()), line.data());
    }
    std::set<std::string> taken;
    for (const Node& child : node.children) {
        InsertNode(child, UniqueName(ValidName(child.name), taken));
    }
    HC_Close_Segment();
    return key;
}

bool HasGeometry(const Node& node) {
    if (!node.meshes.empty() || !node.lines.empty()) {
        return true;
    }
    for (const Node& child : node.children) {
        if (HasGeometry(child)) {
            return true;
        }
    }
    return false;
}

void CheckPoints(const std::vector<HC_POINT>& points, const std::string& source) {
    for (const HC_POINT& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            throw ModelFormatError(source + ": a coordinate is infinite or not a number");
        }
    }
}

void CheckMesh(const Mesh& mesh, const std::string& source) {
    if (mesh.points.empty() || mesh.faces.empty()) {
        throw ModelFormatError(source + ": a mesh has no points or no faces");
    }
    CheckPoints(mesh.points, source);
    const auto points = static_cast<long long>(mesh.points.size());
    for (std::size_t i = 0; i < mesh.faces.size();) {
        const int count = mesh.faces[i];
        const long long n = count < 0 ? -static_cast<long long>(count) : count;
        if (n < 3 || (count < 0 && i == 0) ||
            static_cast<std::size_t>(n) > mesh.faces.size() - i - 1) {
            throw ModelFormatError(source + ": a face has a bad corner count");
        }
        for (std::size_t j = i + 1; j <= i + static_cast<std::size_t>(n); ++j) {
            if (mesh.faces[j] < 0 || mesh.faces[j] >= points) {
                throw ModelFormatError(source + ": a face names point " +
                                       std::to_string(mesh.faces[j]) + " of a mesh of " +
                                       std::to_string(points) + " points");
            }
        }
        i += static_cast<std::size_t>(n) + 1;
    }
}

void CheckNode(const Node& node, const std::string& source, int depth, int maxDepth) {
    if (depth > maxDepth) {
        throw ModelFormatError(source + ": the model's nodes nest deeper than " +
                               std::to_string(maxDepth) + " levels");
    }
    for (const Mesh& mesh : node.meshes) {
        CheckMesh(mesh, source);
    }
    for (const std::vector<HC_POINT>& line : node.lines) {
        if (line.size() < 2) {
            throw ModelFormatError(source + ": a line has fewer than 2 points");
        }
        CheckPoints(line, source);
    }
    for (const Node& child : node.children) {
        CheckNode(child, source, depth + 1, maxDepth);
    }
}

} // namespace

namespace detail {

PointWelder::PointWelder(std::size_t expected) : m_slots(1024, 0), m_mask(1023) {
    m_points.reserve(expected / 4);
}

std::uint64_t PointWelder::HashOf(const HC_POINT& point) {
    HC_POINT p = point;
    p.x += 0.0f; // -0 hashes as 0
    p.y += 0.0f;
    p.z += 0.0f;
    std::uint32_t bits[3];
    std::memcpy(&bits[0], &p.x, 4);
    std::memcpy(&bits[1], &p.y, 4);
    std::memcpy(&bits[2], &p.z, 4);
    std::uint64_t h = bits[0];
    h = (h * 0x9E3779B97F4A7C15ULL) ^ bits[1];
    h = (h * 0x9E3779B97F4A7C15ULL) ^ bits[2];
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

int PointWelder::Add(const HC_POINT& point) {
    HC_POINT p = point;
    p.x += 0.0f; // -0 becomes 0
    p.y += 0.0f;
    p.z += 0.0f;
    const std::uint64_t hash = HashOf(p);
    const std::uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
    for (std::size_t slot = static_cast<std::size_t>(hash) & m_mask;; slot = (slot + 1) & m_mask) {
        const std::uint64_t held = m_slots[slot];
        if (held == 0) {
            if (2 * (m_points.size() + 1) > m_slots.size()) {
                Grow();
                return Add(p);
            }
            m_points.push_back(p);
            m_slots[slot] = tag | m_points.size();
            return static_cast<int>(m_points.size() - 1);
        }
        if ((held & 0xFFFFFFFF00000000ULL) != tag) {
            continue;
        }
        const auto index = static_cast<std::size_t>(held & 0xFFFFFFFFULL) - 1;
        const HC_POINT& q = m_points[index];
        if (q.x == p.x && q.y == p.y && q.z == p.z) {
            return static_cast<int>(index);
        }
    }
}

void PointWelder::Grow() {
    m_slots.assign(2 * m_slots.size(), 0);
    m_mask = m_slots.size() - 1;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const std::uint64_t hash = HashOf(m_points[i]);
        std::size_t slot = static_cast<std::size_t>(hash) & m_mask;
        while (m_slots[slot] != 0) {
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = (hash & 0xFFFFFFFF00000000ULL) | (i + 1);
    }
}

unsigned WeldShareBits(std::size_t count) {
    if (count < kParallelWeld) {
        return 0;
    }
    unsigned bits = 0;
    while (bits < 3 && (2U << bits) <= std::max(1U, std::thread::hardware_concurrency())) {
        ++bits;
    }
    return bits;
}

void RunShares(unsigned n, const std::function<void(unsigned)>& task) {
    std::vector<std::exception_ptr> failures(n);
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (unsigned t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            try {
                task(t);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace detail

void WeldPoints(Mesh& mesh) {
    std::vector<int> moved;
    std::vector<HC_POINT> kept = detail::WeldAll(
        mesh.points.size(), [&](std::size_t i) { return mesh.points[i]; }, moved);
    for (std::size_t i = 0; i < mesh.faces.size();) {
        const int count = mesh.faces[i];
        const auto n = static_cast<std::size_t>(count < 0 ? -count : count);
        for (std::size_t j = i + 1; j <= i + n; ++j) {
            mesh.faces[j] = moved[static_cast<std::size_t>(mesh.faces[j])];
        }
        i += n + 1;
    }
    kept.shrink_to_fit();
    mesh.points = std::move(kept);
}

void CheckModel(const Model& model, const std::string& source, int maxDepth) {
    if (!HasGeometry(model.root)) {
        throw ModelFormatError(source + ": the file holds no geometry");
    }
    CheckNode(model.root, source, 0, maxDepth);
}

HC_KEY InsertModel(const Model& model, HC_KEY owner) {
    std::set<std::string> taken = SubsegmentNames(owner);
    const std::string name = UniqueName(ValidName(model.root.name), taken);
    const int depth = hoops::OpenDepth();
    HC_KEY key = -1;
    HC_Open_Segment_By_Key(owner);
    try {
        key = InsertNode(model.root, name);
    } catch (...) {
        // What was made goes with the segments opened on the way.
        while (hoops::OpenDepth() > depth) {
            HC_Close_Segment();
        }
        for (const hoops::Entity& entity : hoops::ShowContents(owner)) {
            if (entity.type == hoops::Entity::Type::Segment && entity.name == name) {
                HC_Delete_By_Key(entity.key);
            }
        }
        throw;
    }
    HC_Close_Segment();
    return key;
}

} // namespace modelio
