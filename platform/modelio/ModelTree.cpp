// A checked model into segments: names made valid and unique, one segment per node.
#include <modelio/Model.h>

#include "Importers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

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

// A shell of the mesh: copied, or handed over (its vectors moved) from a model given up.
void InsertMesh(const Mesh& mesh) {
    HC_Insert_Shell(static_cast<int>(mesh.points.size()), mesh.points.data(),
                    static_cast<int>(mesh.faces.size()), mesh.faces.data());
}

void InsertMesh(Mesh& mesh) {
    // The model is checked (by CheckModel, or by its reader as it made it): every check the
    // graphics system would make.
    hoops::InsertCheckedShell(std::move(mesh.points), std::move(mesh.faces));
    mesh.points.clear();
    mesh.faces.clear();
}

// Opens the new segment with HC_Open_Segment in the open one (recursion follows the nesting,
// which CheckModel bounds). NodeT is Node (meshes handed over) or const Node (copied).
template <class NodeT> HC_KEY InsertNode(NodeT& node, const std::string& name) {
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
    for (auto& mesh : node.meshes) {
        InsertMesh(mesh);
    }
    for (const std::vector<HC_POINT>& line : node.lines) {
        HC_Insert_Polyline(static_cast<int>(line.size()), line.data());
    }
    std::set<std::string> taken;
    for (auto& child : node.children) {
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

// `meshes`: whether the meshes are checked too (not where the reader made them checked).
void CheckNode(const Node& node, const std::string& source, int depth, int maxDepth, bool meshes) {
    if (depth > maxDepth) {
        throw ModelFormatError(source + ": the model's nodes nest deeper than " +
                               std::to_string(maxDepth) + " levels");
    }
    if (meshes) {
        for (const Mesh& mesh : node.meshes) {
            CheckMesh(mesh, source);
        }
    }
    for (const std::vector<HC_POINT>& line : node.lines) {
        if (line.size() < 2) {
            throw ModelFormatError(source + ": a line has fewer than 2 points");
        }
        CheckPoints(line, source);
    }
    for (const Node& child : node.children) {
        CheckNode(child, source, depth + 1, maxDepth, meshes);
    }
}

} // namespace

namespace detail {

// Room for a quarter of the expected points without growing: a soup repeats each point about
// six times, and a table grown step by step costs more memory touched than its final size.
PointWelder::PointWelder(std::size_t expected) {
    m_points.reserve(expected / 4);
    unsigned bits = 10;
    while (bits < 31 && (std::size_t{1} << bits) < expected / 4) {
        ++bits;
    }
    m_slots.assign(std::size_t{1} << bits, 0);
    m_shift = 32 - bits;
}

int PointWelder::Insert(const HC_POINT& p, std::uint32_t key, std::size_t slot) {
    if (4 * (m_points.size() + 1) > 3 * m_slots.size()) {
        Grow();
        return Add(p, key);
    }
    m_points.push_back(p);
    m_slots[slot] = (std::uint64_t{key} << 32) | m_points.size();
    return static_cast<int>(m_points.size() - 1);
}

// Twice the slots, each key filed again from its slot.
void PointWelder::Grow() {
    std::vector<std::uint64_t> old(2 * m_slots.size(), 0);
    old.swap(m_slots);
    --m_shift;
    const std::size_t mask = m_slots.size() - 1;
    for (const std::uint64_t held : old) {
        if (held == 0) {
            continue;
        }
        std::size_t slot = SlotOf(static_cast<std::uint32_t>(held >> 32));
        while (m_slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = held;
    }
}

void AdvisePages(void* data, std::size_t bytes) {
#ifdef __linux__
    // Only whole large pages inside the array: the bytes around it may be another's.
    constexpr std::size_t kLarge = std::size_t{2} << 20;
    const std::size_t head = (kLarge - reinterpret_cast<std::uintptr_t>(data) % kLarge) % kLarge;
    if (bytes < head + kLarge) {
        return;
    }
    // Advice only: where the system has no large page to give, small ones serve.
    madvise(static_cast<char*>(data) + head, (bytes - head) / kLarge * kLarge, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

WeldShares::WeldShares(std::size_t corners, unsigned shareBits)
    : bits(shareBits), shares(1U << shareBits), count(corners), runs(ParallelRuns(corners)),
      at(std::size_t{runs} * shares, 0), begin(shares + 1, 0) {}

std::pair<std::size_t, std::size_t> WeldShares::Run(unsigned c) const {
    const std::size_t run = (count + runs - 1) / runs;
    return {std::min(count, c * run), std::min(count, (c + 1) * run)};
}

void WeldShares::Place() {
    std::size_t offset = 0;
    for (unsigned t = 0; t < shares; ++t) {
        begin[t] = offset;
        for (unsigned c = 0; c < runs; ++c) {
            const std::size_t n = at[std::size_t{c} * shares + t];
            at[std::size_t{c} * shares + t] = offset;
            offset += n;
        }
    }
    begin[shares] = offset;
}

void CheckMadeModel(const Model& model, const std::string& source, int maxDepth) {
    if (!HasGeometry(model.root)) {
        throw ModelFormatError(source + ": the file holds no geometry");
    }
    CheckNode(model.root, source, 0, maxDepth, false);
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

// Four runs a thread: enough for the others to share out a late thread's work.
unsigned ParallelRuns(std::size_t count) {
    const unsigned bits = WeldShareBits(count);
    return bits == 0 ? 1 : 4U << bits;
}

void RunTasks(unsigned n, const std::function<void(unsigned)>& task) {
    std::vector<std::exception_ptr> failures(n);
    std::atomic<unsigned> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (unsigned t = next++; t < n && !failed; t = next++) {
            try {
                task(t);
            } catch (...) {
                failures[t] = std::current_exception();
                failed = true;
            }
        }
    };
    const unsigned threads = std::min(n, 1U << WeldShareBits(kParallelWeld));
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (unsigned h = 1; h < threads; ++h) {
            helpers.emplace_back(work);
        }
    } catch (...) {
        // No more threads to be had: those made and this one do the work.
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace detail

void WeldPoints(Mesh& mesh) {
    const auto point = [&](std::size_t i) { return mesh.points[i]; };
    detail::Welded welded = detail::WeldAll(mesh.points.size(), point, point, mesh.points.data());
    for (std::size_t i = 0; i < mesh.faces.size();) {
        const int count = mesh.faces[i];
        const auto n = static_cast<std::size_t>(count < 0 ? -count : count);
        for (std::size_t j = i + 1; j <= i + n; ++j) {
            mesh.faces[j] = welded[static_cast<std::size_t>(mesh.faces[j])];
        }
        i += n + 1;
    }
    welded.points.shrink_to_fit();
    mesh.points = std::move(welded.points);
}

void CheckModel(const Model& model, const std::string& source, int maxDepth) {
    if (!HasGeometry(model.root)) {
        throw ModelFormatError(source + ": the file holds no geometry");
    }
    CheckNode(model.root, source, 0, maxDepth, true);
}

namespace {

template <class ModelT> HC_KEY InsertModelInto(ModelT& model, HC_KEY owner) {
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

} // namespace

HC_KEY InsertModel(const Model& model, HC_KEY owner) {
    return InsertModelInto(model, owner);
}

HC_KEY InsertModel(Model&& model, HC_KEY owner) {
    return InsertModelInto(model, owner);
}

} // namespace modelio
